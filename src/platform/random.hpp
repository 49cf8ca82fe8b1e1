#pragma once
// Bytes from the operating system's random source.
#include <optional>
#include <span>
#include <string>

namespace morvane::os {

// Fills `out` completely; returns the system's error text when the source fails.
std::optional<std::string> fill_random(std::span<unsigned char> out);

}  // namespace morvane::os

#pragma once
// Bytes from the operating system's random source.
#include <span>
#include <string>

#include "lib/result.hpp"

namespace morvane::os {

// Fills `out` completely; the system's error text when the source fails.
Result<void> fill_random(std::span<unsigned char> out);

}  // namespace morvane::os

#pragma once
// Bytes from the operating system's random source: the one source of the
// program's secrets and identifiers.
#include <cstddef>
#include <span>
#include <string>

#include "lib/result.hpp"

namespace morvane::os {

// Fills `out` completely; the system's error text when the source fails.
Result<void> fill_random(std::span<unsigned char> out);

// `bytes` random bytes as URL-safe base64 without padding (32 bytes: 43
// characters); the system's error text when the source fails.
Result<std::string> random_token(std::size_t bytes);

}  // namespace morvane::os

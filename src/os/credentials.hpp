#pragma once
// Secrets in the desktop's Secret Service (libsecret), one entry per
// {service, user} pair. There is no fallback: without a Secret Service every
// call fails with the service's own (English) error text, and nothing is ever
// written to disk by this program.
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace morvane::credentials {

// An entry address. Opening one checks that the Secret Service answers.
struct Entry {
  std::string service;
  std::string user;
};

// Connects to the Secret Service; the entry, or the error text.
Result<Entry> open(std::string service, std::string user);

// The value exactly as it was written; nothing when the entry does not exist.
Result<std::optional<std::string>> read(const Entry& entry);

// Writes (or replaces) the value.
Result<void> write(const Entry& entry, std::string_view value);

// The error text of a Secret Service that has not answered within `seconds`
// (an unlock prompt left open, or a service that never starts).
std::string unanswered(long long seconds);

// Deletes the entry: true when it existed, false when it did not.
Result<bool> remove(const Entry& entry);

}  // namespace morvane::credentials

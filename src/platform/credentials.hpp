#pragma once
// Secrets in the desktop's Secret Service (libsecret), one entry per
// {service, user} pair. There is no fallback: without a Secret Service every
// call fails with the service's own (English) error text, and nothing is ever
// written to disk by this program.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace morvane::credentials {

// An entry address. Opening one checks that the Secret Service answers.
struct Entry {
  std::string service;
  std::string user;
};

enum class Status { ok, missing, failed };

// Outcome of a read or a delete: on `ok` a read carries the value in `text`,
// on `failed` `text` is the error; `missing` means the entry does not exist.
struct Result {
  Status status = Status::failed;
  std::string text;
};

// Connects to the Secret Service; the entry, or the error text.
std::variant<Entry, std::string> open(std::string service, std::string user);

// The value exactly as it was written.
Result read(const Entry& entry);

// Writes (or replaces) the value; the error text on failure.
std::optional<std::string> write(const Entry& entry, std::string_view value);

// Deletes the entry: `ok` when it existed, `missing` when it did not.
Result remove(const Entry& entry);

}  // namespace morvane::credentials

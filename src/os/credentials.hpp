#pragma once
// Secrets in the desktop's Secret Service (libsecret), one entry per
// {service, user} pair. There is no fallback: without a Secret Service every
// call fails with the service's own (English) error text, and nothing is ever
// written to disk by this program.
//
// Every access is bounded: it runs on the one thread that talks to the Secret
// Service, and its caller waits at most kWait for it (or until the deadline of
// a `Deadline` on the caller's thread, or its command's AnswerDeadline). A
// keyring waiting on its unlock prompt, or a service that takes calls and
// never answers, then costs each caller at most kWait and the failure
// `unanswered()`, and never more than that one thread, whatever the number of
// callers. The callers that wait are few: a command waits for the keyring in
// the dispatcher's lane (CommandSpec::off_main_thread, bounded_wait_first),
// and outside it only two steps wait at once; a step past them fails at once.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace morvane::credentials {

// How long a caller waits for one access (queueing included).
inline constexpr std::chrono::seconds kWait{5};

// While one lives, every access made on its thread shares one deadline, kWait
// from its start (or the command's AnswerDeadline, when that comes first): a
// step made of several accesses (open, read, write) ends within kWait as a
// whole, however long each of them waits. An inner one keeps the outer
// deadline. Outside the dispatcher's lane it is one of the few steps that may
// wait at once, or, when those are taken, a deadline already passed.
class Deadline {
 public:
  Deadline();
  ~Deadline();
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
  std::chrono::steady_clock::time_point when() const;

 private:
  bool outermost_;
  bool outside_turn_ = false;
};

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

// Deletes the entry: true when it existed, false when it did not.
Result<bool> remove(const Entry& entry);

// The failure of an access that was not answered within kWait: "anahtarlık
// hizmeti 5 saniye içinde yanıt vermedi", of kind FailureKind::unanswered.
Failure unanswered();
bool is_unanswered(const Failure& failure);

// What a command answers for a store it cannot open, or one that has not
// answered in time: "Anahtarlık açılamadı: " and the store's own text.
Failure unopened(const Failure& cause);

// `prefix` and the store's text ("Anahtar kaydedilemedi: …"), except for a
// store that has not answered in time, which is answered as `unopened`.
Failure failed(std::string_view prefix, const Failure& cause);

}  // namespace morvane::credentials

#pragma once
// What every command of the back end returns and what it may use while it runs.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "lib/result.hpp"

namespace morvane {

// One reply: a JSON value (written compactly, fields in declaration order) or one error text.
using Reply = Result<nlohmann::ordered_json>;
// The success of a command that has nothing to return.
inline Reply null_reply() { return nlohmann::ordered_json(nullptr); }
// The compact JSON text of a successful reply.
inline std::string reply_text(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Sends an event to the page of the calling window. Safe to call from any thread.
using EventEmitter = std::function<void(const std::string& event, const std::string& payload_json)>;

// What the program's commands work with (the account service's address and
// session store, the local AI server's address, …): one value per type, set
// up once by the composition and shared by every call. A handler names the
// value it needs by its type (see dispatcher.hpp); tests hand in their own.
class CommandState {
 public:
  template <class T>
  CommandState& add(T value) {
    values_[std::type_index(typeid(T))] = std::make_shared<const T>(std::move(value));
    return *this;
  }
  // The value of type T; nullptr when none was added.
  template <class T>
  const T* find() const {
    const auto it = values_.find(std::type_index(typeid(T)));
    return it == values_.end() ? nullptr : static_cast<const T*>(it->second.get());
  }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<const void>> values_;
};

struct CommandContext {
  std::string window_label = "main";
  EventEmitter emit = [](const std::string&, const std::string&) {};
  // The program's state; the composition's dispatcher puts it here.
  std::shared_ptr<const CommandState> state;
};

// While one lives, the command running on its thread has been answered for
// by `when` (a time limit counted from the page's call, queueing included):
// what it still waits for (the credential store) gives up by then, since a
// later result would be dropped anyway. An inner one keeps the earlier time.
class AnswerDeadline {
 public:
  explicit AnswerDeadline(std::chrono::steady_clock::time_point when);
  ~AnswerDeadline();
  AnswerDeadline(const AnswerDeadline&) = delete;
  AnswerDeadline& operator=(const AnswerDeadline&) = delete;
  // That of the thread's command; nothing outside one.
  static std::optional<std::chrono::steady_clock::time_point> current();

 private:
  std::optional<std::chrono::steady_clock::time_point> outer_;
};

// For a command whose work begins with a wait that may never end (reading
// the credential store) and goes on with work bounded by its own time-outs (a
// request): it waits in the dispatcher's lane of such waits (see
// CommandSpec::bounded_wait_first) and, once that wait is over, leaves it
// here. From then on the body holds its worker as any command does, no longer
// one of the lane's, and its AnswerDeadline no longer applies. False when the
// call has been answered already (its limit passed): the body should stop, as
// its answer would be dropped. Outside the lane it does nothing and is true.
bool leave_lane();

// The lane's side of leave_lane, set by the dispatcher for the body it runs
// on this thread: `leave` claims the call's answer for the body and frees
// the lane's worker, or says no when the call has been answered.
class LaneExit {
 public:
  explicit LaneExit(std::function<bool()> leave);
  ~LaneExit();
  LaneExit(const LaneExit&) = delete;
  LaneExit& operator=(const LaneExit&) = delete;

 private:
  std::function<bool()> leave_;
  LaneExit* outer_;
  friend bool leave_lane();
};

// The shell's own refusal texts for ill-formed calls.
std::string refusal_missing_key(std::string_view command, std::string_view key);
std::string refusal_ill_typed(std::string_view command, std::string_view key, std::string_view problem);
std::string refusal_unknown_command(std::string_view command);
// The argument object as a whole could not be read (not JSON the reader accepts).
std::string refusal_unreadable_arguments(std::string_view command, std::string_view problem);
// The JSON reader's description of a value that should have been of `expected` ("a string", …).
std::string describe_type_mismatch(const nlohmann::json& value, std::string_view expected);

// A command body that ended by throwing: the one call fails, the program goes on.
std::string failure_of_exception(std::string_view command, const std::exception_ptr& error);

}  // namespace morvane

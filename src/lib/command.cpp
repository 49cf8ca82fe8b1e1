/*
 * Keeps two per-thread facts about the running command, its answer deadline and its way out of the
 * dispatcher's lane, and words the errors of failed calls. AnswerDeadline and LaneExit save the
 * previous value when built and restore it when destroyed, so nested ones must end in reverse
 * order on the thread that made them. leave_lane touches both: once the exit agrees, it also
 * clears the deadline.
 */
#include "lib/command.hpp"

#include <algorithm>
#include <exception>

namespace morvane {

namespace {
// Being thread-local, the deadline is not seen by another thread that a body starts.
thread_local std::optional<std::chrono::steady_clock::time_point> t_answer_deadline;
}  // namespace

AnswerDeadline::AnswerDeadline(std::chrono::steady_clock::time_point when) : outer_(t_answer_deadline) {
  // With an outer limit 2 s away, an inner one of 5 s stays at 2 s, while one of 1 s takes effect.
  t_answer_deadline = outer_ ? std::min(*outer_, when) : when;
}
AnswerDeadline::~AnswerDeadline() { t_answer_deadline = outer_; }
std::optional<std::chrono::steady_clock::time_point> AnswerDeadline::current() { return t_answer_deadline; }

namespace {
thread_local LaneExit* t_lane_exit = nullptr;
}  // namespace

LaneExit::LaneExit(std::function<bool()> leave) : leave_(std::move(leave)), outer_(t_lane_exit) { t_lane_exit = this; }
LaneExit::~LaneExit() { t_lane_exit = outer_; }

bool leave_lane() {
  LaneExit* exit = t_lane_exit;
  // Also reached on a second call after a successful exit, which therefore still returns true.
  if (!exit || !exit->leave_) return true;
  if (!exit->leave_()) return false;
  // Without this, a second call would ask the dispatcher again and get false, because the answer
  // is already claimed, by this very body.
  exit->leave_ = nullptr;
  // The rest of the body is bounded by its own time-outs, not by the lane's.
  t_answer_deadline.reset();
  return true;
}

std::string refusal_missing_key(std::string_view command, std::string_view key) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: command " +
         std::string(command) + " missing required key " + std::string(key);
}

std::string refusal_ill_typed(std::string_view command, std::string_view key, std::string_view problem) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(problem);
}

std::string refusal_unknown_command(std::string_view command) {
  return "command " + std::string(command) + " not found";
}

std::string refusal_unreadable_arguments(std::string_view command, std::string_view problem) {
  return "invalid args for command `" + std::string(command) + "`: " + std::string(problem);
}

std::string failure_of_exception(std::string_view command, const std::exception_ptr& error) {
  std::string what = "bilinmeyen hata";
  try {
    // Rethrowing a null pointer is undefined, and the lane's time-out path passes one; it keeps
    // the default text, as does a thrown value not derived from std::exception.
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  return std::string(command) + " komutu başarısız oldu: " + what;
}

std::string describe_type_mismatch(const nlohmann::json& value, std::string_view expected) {
  std::string found;
  switch (value.type()) {
    case nlohmann::json::value_t::null: found = "null"; break;
    case nlohmann::json::value_t::boolean: found = std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`"; break;
    case nlohmann::json::value_t::number_integer: found = "integer `" + value.dump() + "`"; break;
    case nlohmann::json::value_t::number_unsigned: found = "integer `" + value.dump() + "`"; break;
    case nlohmann::json::value_t::number_float: found = "floating point `" + value.dump() + "`"; break;
    // dump() brings its own quotes and escapes, so no backticks are added. The number 5 where text
    // was due reads "invalid type: integer `5`, expected a string".
    case nlohmann::json::value_t::string: found = "string " + value.dump(); break;
    case nlohmann::json::value_t::array: found = "sequence"; break;
    case nlohmann::json::value_t::object: found = "map"; break;
    default: found = "value"; break;
  }
  return "invalid type: " + found + ", expected " + std::string(expected);
}

}  // namespace morvane

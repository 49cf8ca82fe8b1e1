#pragma once
// The command dispatcher: a table of commands, one line each, whose argument
// readers are built from the handlers' own parameter types. A handler is a
// free function returning `Reply`; its parameters are, optionally first,
// `const CommandContext&`, then, optionally, `const S&` for the state it works
// with (found by its type S in the context's CommandState: one parameter more
// than the table names keys), then one per argument key in table order:
//   std::string                 a required text
//   std::optional<std::string>  an optional text (missing or null: absent)
//   nlohmann::json              a record the handler reads itself (must be an object)
//   T                           a record with `static Result<T> from_argument(const nlohmann::json&)`
// e.g. command<&ai::call_ollama>("call_ollama", Async, {"payload"}) for
// `Reply call_ollama(const OllamaEnv&, const OllamaRequest&)`.
#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/command.hpp"

namespace morvane {

enum class CommandMode { Sync, Async };
inline constexpr CommandMode Sync = CommandMode::Sync;
inline constexpr CommandMode Async = CommandMode::Async;

// A handler with its arguments read, ready to run.
using BoundCall = std::function<Reply(const CommandContext&)>;

struct CommandSpec {
  std::string_view name;
  CommandMode mode;
  std::vector<std::string_view> keys;  // argument keys, in the handler's order
  // Reads the arguments: the shell's refusal on a missing or ill-typed one.
  std::function<Result<BoundCall>(const nlohmann::json& args)> read;
  // Reads the arguments and runs the handler; an exception either throws
  // becomes the call's failure (no failure of a command is fatal).
  Reply run(const nlohmann::json& args, const CommandContext& ctx) const;

  // A synchronous command whose short local work can still block without
  // end (the credential store waits on an unlock prompt, or on a Secret
  // Service that never answers) must not hold the window: with a time limit
  // it runs on a worker, in a lane of such commands whose waits hold only a
  // few workers, and when it has not answered within the limit, counted from
  // the call, the page gets `on_time_out()` instead (a later answer of the
  // body is dropped; a body not begun by then never runs). Zero: it runs in place.
  std::chrono::milliseconds time_limit{0};
  std::function<Reply()> on_time_out;
  CommandSpec off_main_thread(std::chrono::milliseconds limit, std::function<Reply()> time_out_reply) && {
    time_limit = limit;
    on_time_out = std::move(time_out_reply);
    return std::move(*this);
  }
  // An asynchronous command whose work begins with such a wait (reading the
  // store before a request) waits in the same lane, within the same limit
  // counted from the call, and leaves it (leave_lane()) once that wait is
  // over: its slow work after that holds a worker of its own, not the lane's.
  // A call answered with `time_out_reply` never goes on.
  CommandSpec bounded_wait_first(std::chrono::milliseconds limit, std::function<Reply()> time_out_reply) && {
    return std::move(*this).off_main_thread(limit, std::move(time_out_reply));
  }
};

struct CommandRequest {
  std::string name;
  nlohmann::json args;
  CommandContext context;
  // One-shot: called exactly once with the reply.
  std::function<void(const Reply&)> reply;
};

// Runs `task` on a worker thread; the task itself hands its reply back.
using TaskSpawner = std::function<void(std::function<void()>)>;

// Exact, whole-name lookup in `table`; nullptr for an unknown name.
const CommandSpec* find_command(std::span<const CommandSpec> table, std::string_view name);

// Returns false (and leaves `reply` uncalled) for an unknown name: the shell
// then answers with its not-found text. Otherwise exactly one reply is sent —
// before returning for a synchronous command, from the task for an asynchronous
// one, and from a worker for one with a time limit.
bool command_dispatcher(std::span<const CommandSpec> table, CommandRequest request, const TaskSpawner& spawn);

// What the shell is given to route the page's commands.
using Dispatcher = std::function<bool(CommandRequest, const TaskSpawner&)>;

namespace detail {

template <class F>
struct handler_signature;
template <class R, class... P>
struct handler_signature<R (*)(P...)> {
  static_assert(std::is_same_v<R, Reply>, "a command handler returns Reply");
  using all = std::tuple<std::remove_cvref_t<P>...>;
};

template <class Tuple>
struct without_context {
  using type = Tuple;
  static constexpr bool takes_context = false;
};
template <class... Rest>
struct without_context<std::tuple<CommandContext, Rest...>> {
  using type = std::tuple<Rest...>;
  static constexpr bool takes_context = true;
};

template <auto Handler>
using parameters_of = typename without_context<typename handler_signature<decltype(Handler)>::all>::type;
template <auto Handler>
inline constexpr bool takes_context = without_context<typename handler_signature<decltype(Handler)>::all>::takes_context;

// What the table can read from the page: a parameter of any other type is
// the handler's state.
template <class T>
concept argument_type = std::is_same_v<T, std::string> || std::is_same_v<T, std::optional<std::string>> ||
                        std::is_same_v<T, nlohmann::json> || requires(const nlohmann::json& v) {
                          { T::from_argument(v) };
                        };

template <bool TakesState, class Tuple>
struct split_state {
  using state = void;
  using arguments = Tuple;
};
template <class First, class... Rest>
struct split_state<true, std::tuple<First, Rest...>> {
  using state = First;
  using arguments = std::tuple<Rest...>;
};

// The handler's parameters after the context, for a table line naming N keys:
// when there is one more than N, the first is its state.
template <auto Handler, std::size_t N>
struct parameters_for {
  using all = parameters_of<Handler>;
  static constexpr bool takes_state = std::tuple_size_v<all> == N + 1;
  static_assert(std::tuple_size_v<all> == N || takes_state,
                "the table names one key per argument of the handler (its state aside)");
  using state = typename split_state<takes_state, all>::state;
  using arguments = typename split_state<takes_state, all>::arguments;
  static_assert(!takes_state || !argument_type<state>,
                "the handler's first parameter reads as an argument: the table names a key too few");
};

// The state of type S from the context. A missing one is the composition's
// mistake: the call fails (as a throwing handler does), the program goes on.
template <class S>
const S& state_from(const CommandContext& ctx) {
  const S* state = ctx.state ? ctx.state->find<S>() : nullptr;
  if (!state) throw std::logic_error("program bu komut için durum hazırlamamış");
  return *state;
}

template <class T>
Result<T> read_argument(std::string_view command, std::string_view key, const nlohmann::json& args) {
  const auto it = args.find(std::string(key));
  const bool absent = it == args.end();
  if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    if (absent || it->is_null()) return T{};
    if (!it->is_string()) return fail(refusal_ill_typed(command, key, describe_type_mismatch(*it, "a string")));
    return T(it->template get<std::string>());
  } else {
    // A required argument given as null is ill-typed, not missing.
    if (absent) return fail(refusal_missing_key(command, key));
    if constexpr (std::is_same_v<T, std::string>) {
      if (!it->is_string()) return fail(refusal_ill_typed(command, key, describe_type_mismatch(*it, "a string")));
      return it->template get<std::string>();
    } else if constexpr (std::is_same_v<T, nlohmann::json>) {
      if (!it->is_object()) return fail(refusal_ill_typed(command, key, describe_type_mismatch(*it, "a map")));
      return *it;
    } else {
      Result<T> record = T::from_argument(*it);
      if (!record) return fail(refusal_ill_typed(command, key, record.error()));
      return record;
    }
  }
}

template <auto Handler, std::size_t... I>
Result<BoundCall> bind_handler([[maybe_unused]] std::string_view name,
                               [[maybe_unused]] const std::array<std::string_view, sizeof...(I)>& keys,
                               const nlohmann::json& given, std::index_sequence<I...>) {
  using Parameters = parameters_for<Handler, sizeof...(I)>;
  using Args = typename Parameters::arguments;
  static const nlohmann::json kEmpty = nlohmann::json::object();
  const nlohmann::json& args = given.is_object() ? given : kEmpty;
  auto values = std::make_shared<std::tuple<std::optional<std::tuple_element_t<I, Args>>...>>();
  std::optional<Failure> refusal;
  // In table order; the first refusal ends the reading.
  (
      [&] {
        if (refusal) return;
        auto read = read_argument<std::tuple_element_t<I, Args>>(name, keys[I], args);
        if (!read) refusal = read.failure();
        else std::get<I>(*values).emplace(std::move(read).value());
      }(),
      ...);
  if (refusal) return *refusal;
  return BoundCall([values](const CommandContext& ctx) -> Reply {
    if constexpr (Parameters::takes_state) {
      using State = typename Parameters::state;
      if constexpr (takes_context<Handler>)
        return Handler(ctx, state_from<State>(ctx), std::move(*std::get<I>(*values))...);
      else
        return Handler(state_from<State>(ctx), std::move(*std::get<I>(*values))...);
    } else if constexpr (takes_context<Handler>) {
      return Handler(ctx, std::move(*std::get<I>(*values))...);
    } else {
      (void)ctx;
      return Handler(std::move(*std::get<I>(*values))...);
    }
  });
}

template <auto Handler, std::size_t N>
CommandSpec make_command(std::string_view name, CommandMode mode, std::array<std::string_view, N> keys) {
  static_assert(std::tuple_size_v<typename parameters_for<Handler, N>::arguments> == N);
  return CommandSpec{name, mode, std::vector<std::string_view>(keys.begin(), keys.end()),
                     [name, keys](const nlohmann::json& args) {
                       return bind_handler<Handler>(name, keys, args, std::make_index_sequence<N>{});
                     }};
}

}  // namespace detail

// One line of the command table.
template <auto Handler, std::size_t N>
CommandSpec command(std::string_view name, CommandMode mode, const std::string_view (&keys)[N]) {
  std::array<std::string_view, N> k{};
  for (std::size_t i = 0; i < N; ++i) k[i] = keys[i];
  return detail::make_command<Handler, N>(name, mode, k);
}
template <auto Handler>
CommandSpec command(std::string_view name, CommandMode mode) {
  return detail::make_command<Handler, 0>(name, mode, {});
}

}  // namespace morvane

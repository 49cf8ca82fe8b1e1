#include "lib/dispatcher.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace morvane {

Reply CommandSpec::run(const nlohmann::json& args, const CommandContext& ctx) const {
  try {
    auto bound = read(args);
    if (!bound) return bound.failure();
    return (*bound)(ctx);
  } catch (...) {
    return fail(failure_of_exception(name, std::current_exception()));
  }
}

const CommandSpec* find_command(std::span<const CommandSpec> table, std::string_view name) {
  for (const auto& spec : table)
    if (spec.name == name) return &spec;
  return nullptr;
}

namespace {

// The body and a watchdog race on workers; whichever comes first answers.
void run_with_time_limit(const CommandSpec* spec, CommandRequest request, const TaskSpawner& spawn) {
  struct Race {
    std::mutex mu;
    std::condition_variable done;
    bool answered = false;
    CommandRequest request;
    // True for the one caller that may answer.
    bool claim() {
      std::lock_guard lock(mu);
      if (answered) return false;
      answered = true;
      done.notify_all();
      return true;
    }
  };
  auto race = std::make_shared<Race>();
  race->request = std::move(request);
  spawn([spec, race] {
    Reply reply = spec->run(race->request.args, race->request.context);
    if (race->claim()) race->request.reply(reply);
  });
  spawn([spec, race] {
    {
      std::unique_lock lock(race->mu);
      if (race->done.wait_for(lock, spec->time_limit, [&] { return race->answered; })) return;
    }
    if (!race->claim()) return;
    Reply reply = fail(failure_of_exception(spec->name, nullptr));
    try {
      reply = spec->on_time_out();
    } catch (...) {
    }
    race->request.reply(reply);
  });
}

}  // namespace

bool command_dispatcher(std::span<const CommandSpec> table, CommandRequest request, const TaskSpawner& spawn) {
  const CommandSpec* spec = find_command(table, request.name);
  if (!spec) return false;
  if (spec->mode == CommandMode::Sync && spec->time_limit.count() > 0 && spec->on_time_out) {
    run_with_time_limit(spec, std::move(request), spawn);
    return true;
  }
  if (spec->mode == CommandMode::Sync) {
    request.reply(spec->run(request.args, request.context));
    return true;
  }
  auto owned = std::make_shared<CommandRequest>(std::move(request));
  spawn([spec, owned] { owned->reply(spec->run(owned->args, owned->context)); });
  return true;
}

}  // namespace morvane

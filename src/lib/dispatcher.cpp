#include "lib/dispatcher.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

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

using Clock = std::chrono::steady_clock;

// Commands with a time limit wait on something that may never answer (the
// credential store). They wait in a lane of their own: a few workers run
// their bodies one after another and one watches their limits, so however
// many such calls are waiting they hold at most kLaneRunners + 1 workers, and
// commands that do not wait on that store never queue behind them. A call's
// limit counts from the page's call: one whose limit passes before a runner
// takes it is answered then and never run, and a body that runs is told the
// time it has been answered for (AnswerDeadline), so it gives up by then.
// An asynchronous command waits here only for its first step (leave_lane):
// its worker then leaves the lane, and a new runner takes the next call.
constexpr int kLaneRunners = 2;
// Calls waiting for a runner at once; a call past that is answered at once
// with its time-out reply.
constexpr std::size_t kLaneWaiting = 64;

class TimedLane {
 public:
  // Never destroyed: a runner may still be inside a body at exit.
  static TimedLane& instance() {
    static auto* const lane = new TimedLane;
    return *lane;
  }

  void submit(const CommandSpec* spec, CommandRequest request, const TaskSpawner& spawn) {
    auto call = std::make_shared<Call>(Call{spec, std::move(request), Clock::now() + spec->time_limit, spawn});
    bool full = false;
    bool start_runner = false;
    bool start_watcher = false;
    {
      std::lock_guard lock(mu_);
      if (waiting_.size() >= kLaneWaiting) {
        full = true;
      } else {
        waiting_.push_back(call);
        unanswered_.push_back(call);
        if (runners_ < kLaneRunners) {
          ++runners_;
          start_runner = true;
        }
        if (!watching_) {
          watching_ = true;
          start_watcher = true;
        }
      }
    }
    if (full) return time_out(*call);
    changed_.notify_all();
    if (start_runner) start_runner_on(spawn);
    if (start_watcher) {
      spawn([this, lease = std::make_shared<Lease>(this, false)] {
        lease->ran = true;
        watch();
      });
    }
  }

 private:
  struct Call {
    const CommandSpec* spec;
    CommandRequest request;
    Clock::time_point deadline;
    TaskSpawner spawn;      // where a runner that replaces one leaving with its body starts
    bool answered = false;  // under mu_: the reply is claimed
  };
  using CallPtr = std::shared_ptr<Call>;

  // A runner's or the watcher's claim to its worker. The spawner may drop the
  // task unrun (a full or stopped pool): the lane then learns it is gone.
  struct Lease {
    Lease(TimedLane* l, bool r) : lane(l), runner(r) {}
    ~Lease() {
      if (!ran) lane->dropped(runner);
    }
    TimedLane* lane;
    bool runner;
    bool ran = false;
  };

  static void time_out(Call& call) {
    Reply reply = fail(failure_of_exception(call.spec->name, nullptr));
    try {
      reply = call.spec->on_time_out();
    } catch (...) {
    }
    call.request.reply(reply);
  }

  void start_runner_on(const TaskSpawner& spawn) {
    spawn([this, lease = std::make_shared<Lease>(this, true)] {
      lease->ran = true;
      run_calls();
    });
  }

  // The body of `call` leaves the lane with its worker: it answers the call
  // itself, and another runner (if any call waits) takes this one's place.
  bool leave(Call& call) {
    bool start_runner = false;
    {
      std::lock_guard lock(mu_);
      if (call.answered) return false;
      call.answered = true;
      --runners_;
      if (!waiting_.empty() && runners_ < kLaneRunners) {
        ++runners_;
        start_runner = true;
      }
    }
    changed_.notify_all();  // the watcher no longer answers for it
    if (start_runner) start_runner_on(call.spawn);
    return true;
  }

  void run_calls() {
    std::unique_lock lock(mu_);
    for (;;) {
      if (waiting_.empty()) {
        --runners_;
        return;
      }
      CallPtr call = std::move(waiting_.front());
      waiting_.pop_front();
      if (call->answered) continue;
      if (Clock::now() >= call->deadline) {
        call->answered = true;
        lock.unlock();
        time_out(*call);
        lock.lock();
        continue;
      }
      lock.unlock();
      bool left = false;
      Reply reply = [&] {
        AnswerDeadline within(call->deadline);
        LaneExit exit([&] { return left = leave(*call); });
        return call->spec->run(call->request.args, call->request.context);
      }();
      if (left) {
        // No longer a runner: the answer is the body's, and the worker goes back.
        call->request.reply(reply);
        return;
      }
      lock.lock();
      if (call->answered) continue;  // the watcher answered first; this answer is dropped
      call->answered = true;
      changed_.notify_all();
      lock.unlock();
      call->request.reply(reply);
      lock.lock();
    }
  }

  void watch() {
    std::unique_lock lock(mu_);
    for (;;) {
      std::erase_if(unanswered_, [](const CallPtr& c) { return c->answered; });
      if (unanswered_.empty()) {
        watching_ = false;
        return;
      }
      const auto now = Clock::now();
      auto next = Clock::time_point::max();
      std::vector<CallPtr> due;
      for (const auto& c : unanswered_) {
        if (now >= c->deadline) {
          c->answered = true;
          due.push_back(c);
        } else {
          next = std::min(next, c->deadline);
        }
      }
      if (due.empty()) {
        changed_.wait_until(lock, next);
        continue;
      }
      // Those not begun leave the queue: no one wants their answer now.
      std::erase_if(waiting_, [](const CallPtr& c) { return c->answered; });
      lock.unlock();
      for (const auto& c : due) time_out(*c);
      due.clear();
      lock.lock();
    }
  }

  void dropped(bool runner) {
    std::vector<CallPtr> orphans;
    {
      std::lock_guard lock(mu_);
      if (runner) --runners_;
      else watching_ = false;
      // No one is left to answer the calls: they are answered now.
      if (runners_ == 0 && !watching_) {
        for (const auto& c : unanswered_)
          if (!c->answered) {
            c->answered = true;
            orphans.push_back(c);
          }
        unanswered_.clear();
        waiting_.clear();
      }
    }
    for (const auto& c : orphans) time_out(*c);
  }

  std::mutex mu_;
  std::condition_variable changed_;  // the watcher waits for the next limit or an answer
  std::deque<CallPtr> waiting_;      // not begun, in call order
  std::vector<CallPtr> unanswered_;  // waiting or running
  int runners_ = 0;
  bool watching_ = false;
};

}  // namespace

bool command_dispatcher(std::span<const CommandSpec> table, CommandRequest request, const TaskSpawner& spawn) {
  const CommandSpec* spec = find_command(table, request.name);
  if (!spec) return false;
  if (spec->time_limit.count() > 0 && spec->on_time_out) {
    TimedLane::instance().submit(spec, std::move(request), spawn);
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

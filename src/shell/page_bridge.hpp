#pragma once
// The back end's side of the page's bridge: the calls waiting for their
// answer, the answer's envelope, and where each call goes (a built-in or the
// dispatcher). It knows the engine's message and reply objects but nothing of
// the window: the window hands each message over and says whether its view
// shows the app's own page.
#include <glib.h>

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "lib/dispatcher.hpp"
#include "shell/builtins.hpp"
#include "shell/shell.hpp"
#include "shell/worker_pool.hpp"

typedef struct _JSCContext JSCContext;
typedef struct _JSCValue JSCValue;
typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;

namespace morvane {

// Runs `job` on the main thread: at once when called there, otherwise from the
// main loop, in the order of the calls. Never on the calling worker, not even
// once the main loop has ended (g_main_context_invoke would then run it in
// place, off the main thread); jobs left then are simply not run.
template <class Job>
void run_on_main(std::unique_ptr<Job> job) {
  auto run = +[](gpointer data) -> gboolean {
    std::unique_ptr<Job> j(static_cast<Job*>(data));
    (*j)();
    return G_SOURCE_REMOVE;
  };
  if (g_main_context_is_owner(g_main_context_default())) {
    run(job.release());
    return;
  }
  g_autoptr(GSource) source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run, job.release(), nullptr);
  g_source_attach(source, nullptr);
}

// The reply's text for the page: {"ok":true,"value":…} or {"ok":false,"error":…}.
std::string envelope(const Reply& r);

class ReplyTicket;

// The page's calls waiting for their answer. The engine's reply objects never
// leave the main thread: they are kept here, and whatever runs the command
// (the main thread, a worker, the updater) holds only a ticket with the
// call's number. Main thread only, except through a ticket.
//
// The answer's value is made in a JS context owned here for the registry's
// whole life, never in the message's: that context is the engine's shared
// one, which the engine lets go after a few seconds without a message, and a
// reply holding the last reference would tear a whole JS VM down with it.
class PendingReplies {
 public:
  PendingReplies() = default;
  PendingReplies(const PendingReplies&) = delete;
  PendingReplies& operator=(const PendingReplies&) = delete;
  ~PendingReplies();

  // Keeps the engine's reply and hands out the ticket for it.
  std::shared_ptr<ReplyTicket> take(WebKitScriptMessageReply* reply);
  // Answers call `id` with the envelope `env` if it is still waiting, and lets its reply go.
  void answer(guint64 id, const std::string& env);

 private:
  // Made with the first answer: a JS context made before the engine has set
  // itself up (at start-up) keeps the page from ever loading.
  JSCContext* js_ = nullptr;
  std::unordered_map<guint64, WebKitScriptMessageReply*> waiting_;
  guint64 next_ = 1;
};

// One call's claim to its answer. A ticket may be copied (as a shared
// pointer) and dropped on any thread.
class ReplyTicket {
 public:
  ReplyTicket(PendingReplies* replies, guint64 id) : replies_(replies), id_(id) {}
  ReplyTicket(const ReplyTicket&) = delete;
  ReplyTicket& operator=(const ReplyTicket&) = delete;
  // A call dropped unanswered (refused by a full worker pool, or its task
  // never run) still gets an answer, so the page's promise does not wait for ever.
  ~ReplyTicket();
  // The first answer counts; any thread.
  void answer(const Reply& r);

 private:
  PendingReplies* replies_;
  guint64 id_;
  std::atomic<bool> answered_{false};
};

// What a call of the page may reach; all of it outlives the bridge.
struct BridgeTargets {
  const AppContext& ctx;
  const Dispatcher& dispatch;
  WorkerPool& pool;
  WindowControl& window;
  const Plugins& plugins;
  // Sends an event to the page (from any thread).
  EventEmitter emit;
};

// Main thread: one message posted to the bridge. Only the app's own
// top-level page (`from_app_page`) knows `token`; anything else gets nothing
// but a refusal. Nothing a frame posts may end the program: a failure here
// drops the message.
void receive_bridge_message(PendingReplies& pending, const BridgeTargets& to, std::string_view token,
                            bool from_app_page, JSCValue* value, WebKitScriptMessageReply* reply);

}  // namespace morvane

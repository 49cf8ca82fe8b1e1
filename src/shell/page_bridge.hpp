#pragma once
// The back end's side of the page's bridge: the answer's envelope and the
// script that delivers it, each call's claim to its answer, and where each
// call goes (a built-in or the dispatcher). It knows nothing of the window or
// the engine: the window hands each message over as text, says whether its
// view shows the app's own page, and runs the answers' scripts.
#include <glib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "lib/dispatcher.hpp"
#include "shell/bridge.hpp"
#include "shell/builtins.hpp"
#include "shell/shell.hpp"
#include "shell/worker_pool.hpp"

namespace morvane {

// Runs `job` on the main thread, from the main loop, in the order of the
// calls; from the main thread too, so the answers to the calls of one message
// of the page go to it together. It runs at the loop's ordinary priority, not
// when the loop is idle: a page that keeps the loop busy (a flood of its
// messages or of drawing) must not hold its answers back. Jobs left once the
// main loop has ended are simply not run.
template <class Job>
void run_on_main(std::unique_ptr<Job> job) {
  auto run = +[](gpointer data) -> gboolean {
    std::unique_ptr<Job> j(static_cast<Job*>(data));
    (*j)();
    return G_SOURCE_REMOVE;
  };
  g_autoptr(GSource) source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run, job.release(), nullptr);
  g_source_attach(source, nullptr);
}

// Runs a script in the app's page, on the main thread, from any thread, in
// the order of the calls, in turn with the events (the window's PageQueue);
// the script is dropped when the view does not show the app's page (any more).
using PageSink = std::function<void(std::string script)>;

// The reply's text for the page: {"ok":true,"value":…} or {"ok":false,"error":…}.
std::string envelope(const Reply& r);

// The script that hands call `id` its envelope `env`. The envelope travels
// as a text and the page script parses it: no value of the engine is made
// on our side, and every object keeps the member order the back end wrote
// (the platform's own order included).
std::string answer_script(std::string_view id, std::string_view env);

// One call's claim to its answer. A ticket may be copied (as a shared
// pointer) and dropped on any thread.
class ReplyTicket {
 public:
  ReplyTicket(PageSink to_page, std::string id) : to_page_(std::move(to_page)), id_(std::move(id)) {}
  ReplyTicket(const ReplyTicket&) = delete;
  ReplyTicket& operator=(const ReplyTicket&) = delete;
  // A call dropped unanswered (refused by a full worker pool, or its task
  // never run) still gets an answer, so the page's promise does not wait for ever.
  ~ReplyTicket();
  // The first answer counts; any thread.
  void answer(const Reply& r);

 private:
  PageSink to_page_;
  std::string id_;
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
  // Where answers go.
  PageSink to_page;
  // The argument bytes of the calls in flight.
  BridgeLoad& load;
};

// Main thread: one message posted to the bridge, as text (the calls of one
// turn of the page, see bridge.hpp). Only the app's own
// top-level page (`from_app_page`) knows `token`; anything else gets nothing.
// Nothing a frame posts may end the program: a failure here drops the message.
void receive_bridge_message(const BridgeTargets& to, std::string_view token, bool from_app_page,
                            std::string_view text);

}  // namespace morvane

#include "shell/page_bridge.hpp"

#include <functional>
#include <utility>

#include "shell/bridge.hpp"

namespace morvane {

namespace {

std::string js_string(std::string_view text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string envelope(const Reply& r) {
  if (r.ok()) return std::string("{\"ok\":true,\"value\":") + reply_text(*r) + "}";
  return nlohmann::json{{"ok", false}, {"error", r.error()}}.dump(-1, ' ', false,
                                                                    nlohmann::json::error_handler_t::replace);
}

std::string answer_script(std::string_view id, std::string_view env) {
  return "window.__MORVANE_ANSWER__&&window.__MORVANE_ANSWER__(" + js_string(id) + "," + js_string(env) + ");";
}

ReplyTicket::~ReplyTicket() { answer(fail(kBridgeBusy)); }

void ReplyTicket::answer(const Reply& r) {
  if (answered_.exchange(true)) return;
  to_page_(answer_script(id_, envelope(r)));
}

// ---- where a call goes ----------------------------------------------------------

namespace {

void handle_message(const BridgeTargets& to, std::string_view token, bool from_app_page, std::string_view text) {
  // Only the app's own top-level page knows the token; anything else gets nothing.
  auto head = from_app_page ? read_bridge_head(text, token) : std::nullopt;
  if (!head) return;
  auto ticket = std::make_shared<ReplyTicket>(to.to_page, head->id);
  // Held until the call has ended, its arguments with it; a call that does
  // not fit beside those in flight is dropped before its arguments are
  // read, and its ticket answers it as busy at once.
  std::shared_ptr<void> held = to.load.hold(text.size());
  if (!held) return;
  auto call = read_bridge_call(*head);
  if (!call.args) return ticket->answer(call.args.failure());
  const std::string& name = call.name;
  CommandContext cctx{to.ctx.config.window.label, to.emit};
  auto reply = [ticket, held](const Reply& r) { ticket->answer(r); };

  if (is_builtin_name(name)) {
    BuiltinEnv env{to.ctx.config, to.ctx.permissions, to.window, to.plugins};
    return call_builtin(name, *call.args, env, cctx, std::move(reply));
  }
  CommandRequest request{name, std::move(call.args).value(), std::move(cctx), std::move(reply)};
  WorkerPool& pool = to.pool;
  const bool taken = to.dispatch(std::move(request), [&pool](std::function<void()> task) { pool.spawn(std::move(task)); });
  if (!taken) ticket->answer(fail(refusal_unknown_command(name)));
}

}  // namespace

void receive_bridge_message(const BridgeTargets& to, std::string_view token, bool from_app_page,
                            std::string_view text) {
  for (std::string_view call : bridge_batch(text)) {
    try {
      handle_message(to, token, from_app_page, call);
    } catch (...) {
      // Dropped: whatever the message held, the program goes on.
    }
  }
}

}  // namespace morvane

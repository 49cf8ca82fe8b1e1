#include "shell/page_bridge.hpp"

#include <webkit2/webkit2.h>

#include <functional>
#include <utility>

#include "shell/bridge.hpp"

namespace morvane {

std::string envelope(const Reply& r) {
  if (r.ok()) return std::string("{\"ok\":true,\"value\":") + reply_text(*r) + "}";
  return nlohmann::json{{"ok", false}, {"error", r.error()}}.dump(-1, ' ', false,
                                                                    nlohmann::json::error_handler_t::replace);
}

// ---- the calls waiting for their answer ---------------------------------------

PendingReplies::~PendingReplies() {
  for (auto& [id, reply] : waiting_) webkit_script_message_reply_unref(reply);
  if (js_) g_object_unref(js_);
}

std::shared_ptr<ReplyTicket> PendingReplies::take(WebKitScriptMessageReply* reply) {
  const guint64 id = next_++;
  waiting_.emplace(id, webkit_script_message_reply_ref(reply));
  return std::make_shared<ReplyTicket>(this, id);
}

void PendingReplies::answer(guint64 id, const std::string& env) {
  auto it = waiting_.find(id);
  if (it == waiting_.end()) return;
  WebKitScriptMessageReply* reply = it->second;
  waiting_.erase(it);
  // The envelope travels as its JSON text and the page script parses it:
  // handed over as a value, the engine would re-order the members of every
  // object on the way, and the page must see them in the order the back end
  // wrote them (the platform's own order included).
  if (!js_) js_ = jsc_context_new();
  g_autoptr(JSCValue) v = jsc_value_new_string(js_, env.c_str());
  webkit_script_message_reply_return_value(reply, v);
  webkit_script_message_reply_unref(reply);
}

ReplyTicket::~ReplyTicket() { answer(fail("Program şu anda çok meşgul; komut çalıştırılamadı.")); }

void ReplyTicket::answer(const Reply& r) {
  if (answered_.exchange(true)) return;
  struct Job {
    PendingReplies* replies;
    guint64 id;
    std::string env;
    void operator()() { replies->answer(id, env); }
  };
  run_on_main(std::make_unique<Job>(Job{replies_, id_, envelope(r)}));
}

// ---- where a call goes ----------------------------------------------------------

namespace {

void deny(WebKitScriptMessageReply* reply) { webkit_script_message_reply_return_error_message(reply, "denied"); }

void handle_message(PendingReplies& pending, const BridgeTargets& to, std::string_view token, bool from_app_page,
                    JSCValue* value, WebKitScriptMessageReply* reply) {
  // Only the app's own top-level page knows the token; anything else gets nothing.
  auto call = from_app_page ? read_bridge_message(value, token) : std::nullopt;
  if (!call) return deny(reply);
  auto ticket = pending.take(reply);
  auto reply_now = [&](const Reply& r) { ticket->answer(r); };
  if (!call->args) return reply_now(call->args.failure());
  const std::string& name = call->name;
  CommandContext cctx{to.ctx.config.window.label, to.emit};

  if (is_builtin_name(name)) {
    BuiltinEnv env{to.ctx.config, to.ctx.permissions, to.window, to.plugins};
    return call_builtin(name, *call->args, env, cctx, [ticket](const Reply& r) { ticket->answer(r); });
  }
  CommandRequest request{name, std::move(call->args).value(), std::move(cctx),
                         [ticket](const Reply& r) { ticket->answer(r); }};
  WorkerPool& pool = to.pool;
  const bool taken = to.dispatch(std::move(request), [&pool](std::function<void()> task) { pool.spawn(std::move(task)); });
  if (!taken) reply_now(fail(refusal_unknown_command(name)));
}

}  // namespace

void receive_bridge_message(PendingReplies& pending, const BridgeTargets& to, std::string_view token,
                            bool from_app_page, JSCValue* value, WebKitScriptMessageReply* reply) {
  try {
    handle_message(pending, to, token, from_app_page, value, reply);
  } catch (...) {
    deny(reply);
  }
}

}  // namespace morvane

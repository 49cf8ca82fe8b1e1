#pragma once
// Reading one message of the page's bridge. Only a script world of the
// program's own in the top frame can post to the bridge (see page_script.hpp),
// yet nothing in a message is trusted before its token matches, and nothing
// in it may throw or crash the shell.
//
// Text goes both ways: a call is one text, written by the page script as
//   <token> LF <call id> LF <command name as a JSON string> LF <arguments as JSON text>
// and the calls the page makes in one turn come as one message, joined by
// NUL (which no call's text holds); the answer goes back as text too (see page_bridge.hpp). The back end
// never makes a value of the page's script engine: such values live in the
// engine's own JS machines, which our process must not touch.
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/result.hpp"

namespace morvane {

// The largest message the bridge reads (the page's relay refuses larger
// calls before posting them, counting the UTF-8 bytes the back end gets).
// No command takes anywhere near this much; reading more would let one call
// hold hundreds of megabytes while its JSON is parsed.
inline constexpr size_t kMaxBridgeMessageBytes = size_t{4} << 20;
// Why such a call is refused.
inline constexpr const char* kBridgeMessageTooLarge = "çağrı 4 MiB sınırını aşıyor";

// The argument bytes the calls in flight may hold together: four calls of
// the largest size. What the page sends in a minute of normal use is far less.
inline constexpr size_t kMaxBridgeBytesInFlight = 4 * kMaxBridgeMessageBytes;

// The answer of a call that the program cannot take now.
inline constexpr const char* kBridgeBusy = "Program şu anda çok meşgul; komut çalıştırılamadı.";

// Why a call whose name line cannot be read is refused.
inline constexpr const char* kBridgeNameUnreadable = "çağrı okunamadı: komut adı geçerli bir JSON metni değil";

struct BridgeCall {
  std::string id;  // the page's name for the call, given back with its answer
  std::string name;
  // The argument object, or the refusal text when it cannot be read (too
  // large, not JSON the reader accepts, nesting beyond the limit, no
  // readable command name, …).
  Result<nlohmann::json> args;
};

// A call's first lines: read before anything costs memory, so that a call
// can be answered (or refused) before its arguments are parsed.
struct BridgeHead {
  std::string id;
  // The command's name, or the refusal when it cannot be read; a lone
  // surrogate in it is read as U+FFFD, as in the arguments.
  Result<std::string> name;
  std::string_view args_text;  // a view into the message
  size_t message_bytes = 0;
};

// The calls of one message, in their order (see above).
std::vector<std::string_view> bridge_batch(std::string_view message);

// The head of the call carried by `text`, or nothing when it is not a call
// of the app's page (no token, not the page's token, no readable call id);
// such a message is dropped. Every call with a readable id gets an answer.
std::optional<BridgeHead> read_bridge_head(std::string_view text, std::string_view token);
// The call of `head`, its arguments read (or refused: a message over
// kMaxBridgeMessageBytes is refused without reading them).
BridgeCall read_bridge_call(const BridgeHead& head);
// Both steps at once.
std::optional<BridgeCall> read_bridge_message(std::string_view text, std::string_view token);

// The argument bytes of the calls in flight, bounded: a message is counted
// from before its arguments are parsed until its call has ended, and a call
// that would pass the bound is not taken (its caller answers it as busy).
// Without it a page could have a hundred calls of nearly the message limit
// parsed and held at once. Once nothing is in flight after a large amount,
// `give_back` runs (any thread), so the memory those calls used can be
// returned to the system. Thread-safe.
class BridgeLoad {
 public:
  BridgeLoad(size_t max_bytes, size_t give_back_after, std::function<void()> give_back)
      : max_bytes_(max_bytes), give_back_after_(give_back_after), give_back_(std::move(give_back)) {}
  BridgeLoad(const BridgeLoad&) = delete;
  BridgeLoad& operator=(const BridgeLoad&) = delete;

  // Holds `bytes` until the returned handle (and every copy of it) is gone;
  // nothing when they do not fit beside those in flight. A single message
  // always fits when nothing else is in flight.
  std::shared_ptr<void> hold(size_t bytes);
  size_t in_flight() const;

 private:
  void release(size_t bytes);

  const size_t max_bytes_;
  const size_t give_back_after_;
  const std::function<void()> give_back_;
  mutable std::mutex mutex_;
  size_t in_flight_ = 0;
  size_t since_give_back_ = 0;  // bytes held since give_back last ran
};

// `json_text` with every lone UTF-16 surrogate escape (\uD800–\uDFFF without
// its other half) replaced by \uFFFD: text typed or pasted into the page may
// hold a lone half, and the page's JSON writer keeps it as an escape that a
// strict JSON reader refuses.
std::string replace_lone_surrogates(std::string_view json_text);

}  // namespace morvane

#include "shell/bridge.hpp"

#include <algorithm>

#include "lib/command.hpp"
#include "lib/json_reader.hpp"

namespace morvane {
namespace {

// A call id: what the page script makes (a session prefix and a counter).
bool is_call_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
          c == '-'))
      return false;
  return true;
}

// The next line of `text` from `at` (without its LF), or nothing when no LF follows.
std::optional<std::string_view> line(std::string_view text, size_t& at) {
  const size_t end = text.find('\n', at);
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view out = text.substr(at, end - at);
  at = end + 1;
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of the \uXXXX escape at `at`, or -1 when none stands there.
long escape_at(std::string_view s, size_t at) {
  if (at + 6 > s.size() || s[at] != '\\' || s[at + 1] != 'u') return -1;
  long v = 0;
  for (size_t k = at + 2; k < at + 6; ++k) {
    const int d = hex_digit(s[k]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

bool is_high(long u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(long u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::string replace_lone_surrogates(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out.push_back(s[i++]);
      continue;
    }
    const long u = escape_at(s, i);
    if (u < 0) {  // another escape (\\, \", \n, …): copied whole, so "\\ud800" stays a backslash and text
      out.append(s.substr(i, 2));
      i += 2;
      continue;
    }
    if (is_high(u) && is_low(escape_at(s, i + 6))) {
      out.append(s.substr(i, 12));
      i += 12;
    } else {
      out.append(is_high(u) || is_low(u) ? std::string_view("\\ufffd") : s.substr(i, 6));
      i += 6;
    }
  }
  return out;
}

std::vector<std::string_view> bridge_batch(std::string_view message) {
  std::vector<std::string_view> calls;
  size_t at = 0;
  for (;;) {
    const size_t end = message.find('\0', at);
    calls.push_back(message.substr(at, end == std::string_view::npos ? end : end - at));
    if (end == std::string_view::npos) return calls;
    at = end + 1;
  }
}

std::optional<BridgeHead> read_bridge_head(std::string_view text, std::string_view token) {
  size_t at = 0;
  const auto t = line(text, at);
  if (!t || token.empty() || *t != token) return std::nullopt;
  const auto id = line(text, at);
  if (!id || !is_call_id(*id)) return std::nullopt;
  BridgeHead head{std::string(*id), fail(kBridgeNameUnreadable), {}, text.size()};
  // From here on the call is answered, whatever follows.
  // A message that ends after its name has empty arguments, refused as such.
  const size_t end = text.find('\n', at);
  const std::string_view name_json = text.substr(at, end == std::string_view::npos ? end : end - at);
  if (end != std::string_view::npos) head.args_text = text.substr(end + 1);
  if (name_json.size() > kMaxBridgeMessageBytes) return head;
  auto name = read_json(replace_lone_surrogates(name_json));
  if (name && name->is_string()) head.name = name->get<std::string>();
  return head;
}

BridgeCall read_bridge_call(const BridgeHead& head) {
  BridgeCall call{head.id, head.name ? *head.name : std::string(), nlohmann::json::object()};
  if (!head.name) {
    call.args = head.name.failure();
    return call;
  }
  if (head.message_bytes > kMaxBridgeMessageBytes) {
    call.args = fail(refusal_unreadable_arguments(call.name, kBridgeMessageTooLarge));
    return call;
  }
  // The page's JSON writer keeps a lone half as an escape; most texts have
  // none, and are read where they stand instead of copied.
  const bool maybe_surrogate = head.args_text.find("\\ud") != std::string_view::npos ||
                               head.args_text.find("\\uD") != std::string_view::npos;
  auto parsed = maybe_surrogate ? read_json(replace_lone_surrogates(head.args_text)) : read_json(head.args_text);
  if (!parsed) {
    call.args = fail(refusal_unreadable_arguments(call.name, parsed.error()));
    return call;
  }
  call.args = std::move(parsed).value();
  return call;
}

std::optional<BridgeCall> read_bridge_message(std::string_view text, std::string_view token) {
  auto head = read_bridge_head(text, token);
  if (!head) return std::nullopt;
  return read_bridge_call(*head);
}

std::shared_ptr<void> BridgeLoad::hold(size_t bytes) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (in_flight_ > 0 && bytes > max_bytes_ - std::min(in_flight_, max_bytes_)) return nullptr;
    in_flight_ += bytes;
    since_give_back_ += bytes;
  }
  // The handle's pointer is never read: only its deleter matters.
  return std::shared_ptr<void>(this, [bytes](BridgeLoad* load) { load->release(bytes); });
}

size_t BridgeLoad::in_flight() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return in_flight_;
}

void BridgeLoad::release(size_t bytes) {
  bool give_back = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    in_flight_ -= bytes;
    if (in_flight_ == 0 && since_give_back_ >= give_back_after_) {
      since_give_back_ = 0;
      give_back = true;
    }
  }
  if (give_back && give_back_) give_back_();
}

}  // namespace morvane

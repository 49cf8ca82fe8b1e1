#pragma once
// API addresses as a browser reads them (the WHATWG URL rules), so the
// address a key is bound to is exactly the one a request goes to: one parse
// gives the host the key is checked against and the address that is sent.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace morvane::ai {

inline constexpr std::string_view kInvalidAddress = "Geçersiz API adresi";
inline constexpr std::string_view kNeedsHttps = "API adresi https olmalı";

// An absolute URL after the WHATWG basic URL parser (no base URL).
struct ParsedUrl {
  std::string scheme;  // lower case, without ":"
  std::string username, password;
  std::optional<std::string> host;  // serialised host; empty for "file:" and some non-special URLs
  std::optional<std::uint16_t> port;  // absent when none or the scheme's default
  std::string path;  // serialised path ("/a/b", or the opaque path)
  std::optional<std::string> query, fragment;

  // The URL's serialisation, without its fragment (which never travels).
  std::string href_without_fragment() const;
};

Result<ParsedUrl> parse_url(std::string_view input);

// The address a key belongs to: "scheme://" followed by the normalised API
// address, and the parse it came from, whose serialisation is what a keyed
// request is sent to.
struct KeyAddress {
  std::string normalized;  // host[:port]
  std::string binding;     // scheme://host[:port]
  ParsedUrl url;
};

// Host in lower case, ":" and the port when it is not the scheme's default;
// "Geçersiz API adresi" or "API adresi https olmalı".
Result<std::string> normalize_api_address(std::string_view address);
Result<KeyAddress> key_address(std::string_view address);

}  // namespace morvane::ai

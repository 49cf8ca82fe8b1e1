#pragma once
// Shared pieces of the account-service tests: a session store in memory and a
// small HTTP server on the loopback interface that records what it receives.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <sodium.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "local_server.hpp"
#include "morvane/session.hpp"

namespace morvane_test {

namespace acc = morvane::account;

// The session entry in memory, with injectable failures.
class MemoryStore {
 public:
  MemoryStore() = default;
  MemoryStore(const MemoryStore&) = delete;
  MemoryStore& operator=(const MemoryStore&) = delete;

  acc::Env env(std::string origin = "http://127.0.0.1:9") { return acc::Env{std::move(origin), &store_}; }

  void set(std::optional<std::string> v) {
    std::lock_guard l(m_);
    value_ = std::move(v);
  }
  std::optional<std::string> get() {
    std::lock_guard l(m_);
    return value_;
  }
  std::optional<std::string> open_error, read_error, write_error, remove_error;
  // The kind of every injected failure (a keyring that did not answer in time: unanswered).
  morvane::FailureKind error_kind = morvane::FailureKind::other;

 private:
  std::mutex m_;
  std::optional<std::string> value_;
  acc::SessionStore store_{
      [this]() -> morvane::Result<void> {
        if (open_error) return morvane::fail(*open_error, error_kind);
        return morvane::success();
      },
      [this]() -> morvane::Result<std::optional<std::string>> {
        if (read_error) return morvane::fail(*read_error, error_kind);
        std::lock_guard l(m_);
        return value_;
      },
      [this](const std::string& v) -> morvane::Result<void> {
        if (write_error) return morvane::fail(*write_error, error_kind);
        std::lock_guard l(m_);
        value_ = v;
        return morvane::success();
      },
      [this]() -> morvane::Result<bool> {
        if (remove_error) return morvane::fail(*remove_error, error_kind);
        std::lock_guard l(m_);
        const bool had = value_.has_value();
        value_.reset();
        return had;
      },
  };
};

using test_support::Seen;
using TestServer = test_support::LocalServer;

// A loopback port on which nothing listens: bound without listening, then released.
inline std::string refused_origin() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  if (fd >= 0) close(fd);
  return "http://127.0.0.1:" + std::to_string(port);
}

// A session token whose first part carries `payload` (any JSON text).
inline std::string token_for(const std::string& payload, const std::string& rest = ".sig") {
  std::string out(sodium_base64_ENCODED_LEN(payload.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(payload.data()), payload.size(),
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(out.find('\0'));
  return out + rest;
}

}  // namespace morvane_test

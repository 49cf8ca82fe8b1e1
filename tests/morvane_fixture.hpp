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

#include "morvane/session.hpp"

namespace morvane_test {

namespace acc = morvane::account;
namespace cred = morvane::credentials;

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
  std::optional<std::string> open_error, write_error, remove_error;

 private:
  std::mutex m_;
  std::optional<std::string> value_;
  acc::SessionStore store_{
      [this] { return open_error; },
      [this] {
        std::lock_guard l(m_);
        return value_ ? cred::Result{cred::Status::ok, *value_} : cred::Result{cred::Status::missing, {}};
      },
      [this](const std::string& v) -> std::optional<std::string> {
        if (write_error) return write_error;
        std::lock_guard l(m_);
        value_ = v;
        return std::nullopt;
      },
      [this] {
        if (remove_error) return cred::Result{cred::Status::failed, *remove_error};
        std::lock_guard l(m_);
        const bool had = value_.has_value();
        value_.reset();
        return cred::Result{had ? cred::Status::ok : cred::Status::missing, {}};
      },
  };
};

struct Seen {
  std::string method, target, cookie, content_type, content_length, body;
  bool has_cookie = false;
};

// Answers every GET, POST, PUT, DELETE and PATCH with `handler`, on plain http.
class TestServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
  explicit TestServer(Handler handler) : handler_(std::move(handler)) {
    auto record = [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard l(m_);
        seen_.push_back(Seen{req.method, req.target, req.get_header_value("Cookie"),
                             req.get_header_value("Content-Type"), req.get_header_value("Content-Length"), req.body,
                             req.has_header("Cookie")});
      }
      handler_(req, res);
    };
    server_.Get(".*", record).Post(".*", record).Put(".*", record).Delete(".*", record).Patch(".*", record);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 500 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ~TestServer() {
    server_.stop();
    thread_.join();
  }
  int port() const { return port_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<Seen> seen() {
    std::lock_guard l(m_);
    return seen_;
  }

 private:
  Handler handler_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex m_;
  std::vector<Seen> seen_;
};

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

// The JSON reader's own text for `input`.
inline std::string json_error(const std::string& input) {
  try {
    const auto value = nlohmann::json::parse(input);
    return "(parsed: " + value.dump() + ")";
  } catch (const nlohmann::json::exception& e) {
    return e.what();
  }
}

}  // namespace morvane_test

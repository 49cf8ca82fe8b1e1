#pragma once
// A loopback HTTP server for the tests of the back end's outside requests:
// it records every request as it arrived (raw target, headers, body) and
// answers with the test's handler. A handler may stall on `stalled()` until the
// server is torn down, to test time-outs. Given a certificate it speaks https
// (the test build trusts the CA named by MORVANE_TEST_CA; e2e/make-certs.sh
// makes both).
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "test_time.hpp"

namespace test_support {

// Client time-outs for requests to a LocalServer, scaled by TEST_TIME_SCALE.
// A failure by time-out comes from a server that stalls, never from a race
// with one that answers: a request the server answers gets a bound it cannot
// reach on a busy machine (it ends as soon as the answer is in); one the
// server never answers gets a short bound, since nothing can beat it. Where a
// part must arrive before the stall (the head before a stalled body, or one
// source's answer beside another that stalls), the bound is a wide margin
// above a loopback round trip.
inline long answered_ms() { return morvane::test::scaled_ms(30'000); }
inline long stalled_ms() { return morvane::test::scaled_ms(300); }
inline long partly_stalled_ms() { return morvane::test::scaled_ms(2'000); }

struct Seen {
  std::string method;
  std::string target;  // as sent, still percent-encoded
  httplib::Headers headers;
  std::string body;
  // The headers the account tests look at ("" when absent).
  std::string cookie, content_type, content_length;
  bool has_cookie = false;
};

// The server certificate and key files of an https LocalServer.
struct Tls {
  std::string cert, key;
};

class LocalServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
  using StallingHandler = std::function<void(const httplib::Request&, httplib::Response&, LocalServer&)>;

  explicit LocalServer(Handler handler, std::optional<Tls> tls = std::nullopt)
      : LocalServer(StallingHandler([h = std::move(handler)](const httplib::Request& req, httplib::Response& res,
                                                             LocalServer&) { h(req, res); }),
                    std::move(tls)) {}

  explicit LocalServer(StallingHandler handler, std::optional<Tls> tls = std::nullopt)
      : handler_(std::move(handler)),
        scheme_(tls ? "https" : "http"),
        owned_(tls ? std::make_unique<httplib::SSLServer>(tls->cert.c_str(), tls->key.c_str())
                   : std::make_unique<httplib::Server>()),
        server_(*owned_) {
    auto route = [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mu_);
        seen_.push_back({req.method, req.target, req.headers, req.body, req.get_header_value("Cookie"),
                         req.get_header_value("Content-Type"), req.get_header_value("Content-Length"),
                         req.has_header("Cookie")});
      }
      handler_(req, res, *this);
    };
    server_.Get(".*", route).Post(".*", route).Put(".*", route).Delete(".*", route).Patch(".*", route);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    morvane::test::wait_until(std::chrono::seconds(10), [this] { return server_.is_running(); });
  }

  ~LocalServer() {
    {
      std::lock_guard lock(mu_);
      released_ = true;
    }
    cv_.notify_all();
    server_.stop();
    thread_.join();
  }

  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  int port() const { return port_; }
  std::string origin() const { return scheme_ + "://127.0.0.1:" + std::to_string(port_); }

  std::vector<Seen> seen() const {
    std::lock_guard lock(mu_);
    return seen_;
  }

  // Blocks a handler until the server goes away. The cap only keeps a client
  // that never gives up from hanging the test; it is far above every
  // time-out a test gives its client (`at_most` for a client whose own limit
  // is longer still), and scales like them.
  void stalled(std::chrono::milliseconds at_most = std::chrono::seconds(60)) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, morvane::test::scaled(at_most), [this] { return released_; });
  }

 private:
  StallingHandler handler_;
  std::string scheme_;
  std::unique_ptr<httplib::Server> owned_;
  httplib::Server& server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool released_ = false;
  std::vector<Seen> seen_;
};

// A handler that answers every request with one status, content type and body.
inline LocalServer::StallingHandler answer(int status, std::string body, std::string type = "application/json") {
  return [=](const httplib::Request&, httplib::Response& res, LocalServer&) {
    res.status = status;
    res.set_content(body, type);
  };
}

// A handler that answers 200 with `bytes` blanks sent in pieces: a body past a
// client's size limit that still ends, so that a client without the limit
// ends too.
inline LocalServer::StallingHandler long_body(std::size_t bytes, std::string type = "application/json") {
  return [=](const httplib::Request&, httplib::Response& res, LocalServer&) {
    auto sent = std::make_shared<std::size_t>(0);
    res.set_chunked_content_provider(type, [bytes, sent](size_t, httplib::DataSink& sink) {
      static const std::string blanks(64 * 1024, ' ');
      if (*sent >= bytes) {
        sink.done();
        return true;
      }
      const std::size_t n = std::min(blanks.size(), bytes - *sent);
      *sent += n;
      return sink.write(blanks.data(), n);
    });
  };
}

}  // namespace test_support

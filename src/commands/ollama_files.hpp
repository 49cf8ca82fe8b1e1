#pragma once
// Small file helpers shared by the local AI server's download and unpacking:
// an owned descriptor and a complete write.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "lib/result.hpp"

namespace morvane::ollama::files {

inline std::string os_error(int err = errno) { return std::strerror(err); }

// Closes a descriptor when it goes out of scope.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd = o.fd;
      o.fd = -1;
    }
    return *this;
  }
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  explicit operator bool() const { return fd >= 0; }
};

inline Result<void> write_all(int fd, const char* data, size_t len) {
  while (len > 0) {
    ssize_t n = ::write(fd, data, len);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(os_error());
    if (n == 0) return fail("yazma hiçbir bayt kabul etmedi");
    data += n;
    len -= static_cast<size_t>(n);
  }
  return success();
}

}  // namespace morvane::ollama::files

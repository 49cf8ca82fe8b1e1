#pragma once
// Small file helpers shared by the local AI server's download and unpacking:
// an owned descriptor, a complete write, sizes as the texts print them, and
// the free space of a file system.
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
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

// "4 GB", "1,5 GB", "512 MB", "1000 bayt" (binary units, a decimal comma).
inline std::string size_text(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20, kGiB = std::uint64_t{1} << 30;
  if (bytes >= kGiB) {
    const std::uint64_t tenths = (bytes % kGiB) * 10 / kGiB;
    return std::to_string(bytes / kGiB) + (tenths ? "," + std::to_string(tenths) : "") + " GB";
  }
  if (bytes >= kMiB) return std::to_string(bytes / kMiB) + " MB";
  return std::to_string(bytes) + " bayt";
}

// Bytes this user may still write on the file system holding `fd`; nothing
// when the kernel does not say.
inline std::optional<std::uint64_t> free_bytes(int fd) {
  struct statvfs s{};
  if (::fstatvfs(fd, &s) < 0) return std::nullopt;
  return static_cast<std::uint64_t>(s.f_bavail) * s.f_frsize;
}

// Why writing `need` more bytes to the file system of `fd` is refused: it
// would leave less than `reserve` free. Nothing when it fits (or the free
// space is unknown: the size caps still hold).
inline std::optional<std::string> short_of_space(int fd, std::uint64_t need, std::uint64_t reserve) {
  auto free = free_bytes(fd);
  if (!free) return std::nullopt;
  const std::uint64_t want = need > UINT64_MAX - reserve ? UINT64_MAX : need + reserve;
  if (*free >= want) return std::nullopt;
  return "yeterli yer yok: " + size_text(want) + " gerekli, " + size_text(*free) + " boş";
}

}  // namespace morvane::ollama::files

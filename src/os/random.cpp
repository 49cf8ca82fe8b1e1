#include "os/random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace morvane::os {

Result<void> fill_random(std::span<unsigned char> out) {
  size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = getrandom(out.data() + got, out.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(std::strerror(errno));
    }
    got += static_cast<size_t>(n);
  }
  return success();
}

}  // namespace morvane::os

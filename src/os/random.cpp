/*
 * Fills buffers through getrandom and turns such bytes into URL-safe text, wiping the raw copy
 * once it is encoded.
 */
#include "os/random.hpp"

#include <sodium.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace morvane::os {

Result<void> fill_random(std::span<unsigned char> out) {
  size_t got = 0;
  while (got < out.size()) {
    // The call may deliver fewer bytes than asked, so each pass requests only the rest.
    const ssize_t n = getrandom(out.data() + got, out.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(std::strerror(errno));
    }
    got += static_cast<size_t>(n);
  }
  return success();
}

Result<std::string> random_token(std::size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  if (auto filled = fill_random(raw); !filled) return filled.failure();
  // This length counts the terminating NUL: 16 bytes reserve 23 characters, and the resize below
  // leaves 22.
  std::string text(sodium_base64_ENCODED_LEN(bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(text.data(), text.size(), raw.data(), raw.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  // The token may be a secret: its bytes do not stay behind in freed memory.
  sodium_memzero(raw.data(), raw.size());
  text.resize(std::char_traits<char>::length(text.c_str()));
  return text;
}

}  // namespace morvane::os

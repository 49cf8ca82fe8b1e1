/*
 * Looks up embedded front-end files, unpacks them, and derives the security policy that goes with
 * a page. The bytes that EmbeddedAssets::find leads to are in the form brotli_decompress takes.
 * policy_for_page and with_nonce must be given the same nonce for one page, or the browser refuses
 * its inline styles. Lookups return pointers and views into the table's storage, while the other
 * functions return strings of their own.
 */
#include "lib/assets.hpp"

#include <algorithm>
#include <vector>

#include <brotli/decode.h>
#include <sodium.h>

namespace morvane {

const EmbeddedFile* EmbeddedAssets::find(std::string_view path) const {
  // The binary search relies on files being sorted by path in byte order; an unsorted table would
  // make it miss entries.
  auto it = std::lower_bound(files.begin(), files.end(), path,
                             [](const EmbeddedFile& f, std::string_view p) { return f.path < p; });
  // lower_bound yields the first path not below the wanted one, so a missing "/b.js" may land on
  // "/c.js"; the equality test turns that into nullptr.
  return (it != files.end() && it->path == path) ? &*it : nullptr;
}

std::span<const std::string_view> EmbeddedAssets::page_hashes(std::string_view page) const {
  for (const auto& p : pages)
    if (p.page == page) return p.hashes;
  // A page without an entry gets an empty span, so policy_for_page adds just the global hashes.
  return {};
}

std::optional<std::string> brotli_decompress(std::string_view compressed) {
  BrotliDecoderState* st = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!st) return std::nullopt;
  std::string out;
  size_t avail_in = compressed.size();
  const uint8_t* next_in = reinterpret_cast<const uint8_t*>(compressed.data());
  uint8_t buf[65536];
  BrotliDecoderResult r;
  // The whole input is handed over at once, so the loop only drains output: 150000 bytes come out
  // as 65536, 65536 and 18928.
  do {
    size_t avail_out = sizeof buf;
    uint8_t* next_out = buf;
    r = BrotliDecoderDecompressStream(st, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<char*>(buf), sizeof buf - avail_out);
  } while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(st);
  // Truncated input ends the loop with a request for more input, which counts as failure here; the
  // partial output is discarded.
  if (r != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

std::string mime_type_for(std::string_view path) {
  // The length test comes first because the subtraction would wrap around for a path shorter than
  // the suffix.
  auto ends = [&](std::string_view s) { return path.size() >= s.size() && path.substr(path.size() - s.size()) == s; };
  if (ends(".html")) return "text/html";
  if (ends(".js") || ends(".mjs")) return "text/javascript";
  if (ends(".css")) return "text/css";
  if (ends(".png")) return "image/png";
  if (ends(".svg")) return "image/svg+xml";
  if (ends(".ico")) return "image/x-icon";
  if (ends(".json")) return "application/json";
  if (ends(".woff2")) return "font/woff2";
  if (ends(".mp3")) return "audio/mpeg";
  return "application/octet-stream";
}

std::string sha256_hash_source(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // The 32-byte digest becomes 44 characters with padding; the buffer length also covers the
  // terminating NUL that the concatenation below depends on.
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return std::string("'sha256-") + b64 + "'";
}

std::vector<std::string> inline_scripts(std::string_view html) {
  std::vector<std::string> out;
  size_t pos = 0;
  while ((pos = html.find("<script", pos)) != std::string_view::npos) {
    // For "<script>a()</script>" the tag ends at 7 and the closing tag starts at 11, so the body
    // is 3 characters from position 8.
    size_t tag_end = html.find('>', pos);
    if (tag_end == std::string_view::npos) break;
    std::string_view tag = html.substr(pos, tag_end - pos);
    size_t close = html.find("</script>", tag_end);
    if (close == std::string_view::npos) break;
    // The leading space keeps an attribute such as data-src= from counting as src.
    if (tag.find(" src=") == std::string_view::npos)
      out.emplace_back(html.substr(tag_end + 1, close - tag_end - 1));
    pos = close + 9;
  }
  return out;
}

std::string policy_for_page(std::string_view base_policy, const EmbeddedAssets& assets, std::string_view page,
                            std::string_view nonce) {
  std::string out;
  size_t start = 0;
  // Splitting "default-src 'self'; style-src x" finds the separator at 18 and resumes at 20. The
  // last directive has no separator after it and ends the loop.
  while (start <= base_policy.size()) {
    size_t end = base_policy.find("; ", start);
    std::string_view directive = base_policy.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!out.empty()) out += "; ";
    out += directive;
    if (directive.starts_with("script-src")) {
      for (auto h : assets.script_hashes) out.append(" ").append(h);
      for (auto h : assets.page_hashes(page)) out.append(" ").append(h);
    } else if (directive.starts_with("style-src")) {
      out.append(" 'nonce-").append(nonce).append("'");
    }
    if (end == std::string_view::npos) break;
    start = end + 2;
  }
  return out;
}

std::string with_nonce(std::string html, std::string_view nonce) {
  size_t pos = 0;
  while ((pos = html.find(kStyleNoncePlaceholder, pos)) != std::string::npos) {
    html.replace(pos, kStyleNoncePlaceholder.size(), nonce);
    // Stepping past the inserted nonce keeps it from being searched again.
    pos += nonce.size();
  }
  return html;
}

}  // namespace morvane

#pragma once
// The front end, built and Brotli-compressed into the program at build time.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

struct EmbeddedFile {
  std::string_view path;    // "/index.html", "/assets/index-….js", …
  std::string_view stored;  // Brotli-compressed bytes
};

struct PageHashes {
  std::string_view page;
  std::span<const std::string_view> hashes;  // hash sources of the page's inline scripts
};

struct EmbeddedAssets {
  std::span<const EmbeddedFile> files;              // sorted by path
  std::span<const std::string_view> script_hashes;  // one per ".js" file, in path order
  std::span<const PageHashes> pages;

  const EmbeddedFile* find(std::string_view path) const;
  std::span<const std::string_view> page_hashes(std::string_view page) const;
};

// Defined by the generated asset table.
EmbeddedAssets embedded_assets();

std::optional<std::string> brotli_decompress(std::string_view compressed);
std::string mime_type_for(std::string_view path);

// "'sha256-" + base64(SHA-256(bytes)) + "'": a 53-character hash source.
std::string sha256_hash_source(std::string_view bytes);

// The bodies of the inline scripts (no src attribute) of an HTML page, exactly as stored.
std::vector<std::string> inline_scripts(std::string_view html);

inline constexpr std::string_view kStyleNoncePlaceholder = "__MORVANE_STYLE_NONCE__";

// The policy for one served page: the configured policy with the script hashes
// (global and the page's own) in script-src and the nonce in style-src.
std::string policy_for_page(std::string_view base_policy, const EmbeddedAssets& assets, std::string_view page,
                            std::string_view nonce);
// The page with every nonce placeholder replaced.
std::string with_nonce(std::string html, std::string_view nonce);

}  // namespace morvane

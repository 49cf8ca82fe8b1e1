// Archives, temporary folders and file checks shared by the archive and the
// installer tests.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "commands/ollama_install.hpp"
#include "os/random.hpp"

namespace test_support {

namespace fs = std::filesystem;

struct Entry {
  std::string path;
  char kind = 'f';  // f file, d folder, l symbolic link, h hard link, p fifo
  std::string data;  // file content, or the link's target
  int perm = 0644;
};

// A tar archive (pax) through the given compression filter, built in memory.
inline std::string make_archive(const std::vector<Entry>& entries, const char* filter = "gzip") {
  std::string out;
  archive* a = archive_write_new();
  if (std::string(filter) == "gzip") archive_write_add_filter_gzip(a);
  else if (std::string(filter) == "zstd") archive_write_add_filter_zstd(a);
  archive_write_set_format_pax_restricted(a);
  // No zero padding after the compressed stream, as release tools write it.
  archive_write_set_bytes_in_last_block(a, 1);
  archive_write_open(
      a, &out, nullptr,
      [](archive*, void* user, const void* buf, size_t n) -> la_ssize_t {
        static_cast<std::string*>(user)->append(static_cast<const char*>(buf), n);
        return static_cast<la_ssize_t>(n);
      },
      nullptr);
  for (const auto& e : entries) {
    archive_entry* ae = archive_entry_new();
    archive_entry_set_pathname(ae, e.path.c_str());
    archive_entry_set_perm(ae, e.perm);
    switch (e.kind) {
      case 'd': archive_entry_set_filetype(ae, AE_IFDIR); break;
      case 'l': archive_entry_set_filetype(ae, AE_IFLNK); archive_entry_set_symlink(ae, e.data.c_str()); break;
      case 'h': archive_entry_set_filetype(ae, AE_IFREG); archive_entry_set_hardlink(ae, e.data.c_str()); break;
      case 'p': archive_entry_set_filetype(ae, AE_IFIFO); break;
      default:
        archive_entry_set_filetype(ae, AE_IFREG);
        archive_entry_set_size(ae, static_cast<la_int64_t>(e.data.size()));
    }
    archive_write_header(a, ae);
    if (e.kind == 'f' && !e.data.empty()) archive_write_data(a, e.data.data(), e.data.size());
    archive_entry_free(ae);
  }
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

inline std::string sha256_of(const std::string& bytes) {
  unsigned char d[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(d, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char hex[sizeof d * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, d, sizeof d);
  return hex;
}

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every path below `root` (links not followed), relative, sorted; nothing
// below `skip`.
inline std::vector<std::string> tree(const fs::path& root, const std::string& skip = "") {
  std::vector<std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    std::string rel = it->path().lexically_relative(root).string();
    if (!skip.empty() && rel.starts_with(skip + "/")) continue;
    out.push_back(rel);
  }
  std::sort(out.begin(), out.end());
  return out;
}

struct TempDir {
  fs::path path;
  TempDir() {
    std::string t = (fs::temp_directory_path() / "morvane-ollama-XXXXXX").string();
    path = ::mkdtemp(t.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};


// Bytes that do not compress, so a size cap is reached before the ratio guard.
inline std::string noise(size_t n) {
  std::string out(n, '\0');
  EXPECT_TRUE(morvane::os::fill_random(std::span(reinterpret_cast<unsigned char*>(out.data()), out.size())));
  return out;
}

inline std::uint64_t bytes_below(const fs::path& root) {
  std::uint64_t total = 0;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
    if (it->symlink_status().type() == fs::file_type::regular) total += it->file_size();
  return total;
}

// No limit but the one a case sets.
inline morvane::ollama::InstallLimits roomy() {
  return morvane::ollama::InstallLimits{.max_download_bytes = 1 << 20, .max_unpacked_bytes = 1 << 20, .max_unpacked_ratio = 1000,
                       .max_entries = 1000, .disk_reserve_bytes = 0};
}

}  // namespace test_support

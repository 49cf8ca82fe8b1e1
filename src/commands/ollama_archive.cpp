// Unpacking the local AI server's release archive into its private folder:
// nothing may land outside the folder or point outside it.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "commands/ollama_files.hpp"
#include "commands/ollama_install.hpp"

namespace morvane::ollama {
namespace fs = std::filesystem;
using files::Fd;
using files::os_error;
using files::write_all;
namespace {

// Splits a relative archive path into its components, dropping "." and empty
// ones; nothing when the path is absolute or climbs with "..".
std::optional<std::vector<std::string>> safe_components(std::string_view path) {
  if (path.empty() || path.front() == '/') return std::nullopt;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(start, slash - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = slash + 1;
  }
  return parts;
}

// Whether the link target, read from the link's own folder, stays inside the root.
bool link_stays_inside(const std::vector<std::string>& link, std::string_view target) {
  if (target.empty() || target.front() == '/') return false;
  std::vector<std::string> at(link.begin(), link.end() - 1);
  size_t start = 0;
  while (start <= target.size()) {
    size_t slash = target.find('/', start);
    if (slash == std::string_view::npos) slash = target.size();
    std::string_view part = target.substr(start, slash - start);
    if (part == "..") {
      if (at.empty()) return false;
      at.pop_back();
    } else if (!part.empty() && part != ".") {
      at.emplace_back(part);
    }
    start = slash + 1;
  }
  return true;
}

// Opens (making it when asked) the folder `parts[0..count)` below `root`
// without following any link on the way.
Result<Fd> open_dir(int root, const std::vector<std::string>& parts, size_t count, bool make) {
  Fd cur(::dup(root));
  if (!cur) return fail(os_error());
  for (size_t i = 0; i < count; ++i) {
    if (make && ::mkdirat(cur.fd, parts[i].c_str(), 0755) < 0 && errno != EEXIST) return fail(os_error());
    int next = ::openat(cur.fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return fail(os_error());
    cur = Fd(next);
  }
  return cur;
}

Result<void> write_entry_data(archive* a, int fd) {
  char buf[64 * 1024];
  for (;;) {
    la_ssize_t n = archive_read_data(a, buf, sizeof buf);
    if (n < 0) return fail(std::string("arşiv okunamadı: ") + archive_error_string(a));
    if (n == 0) return success();
    if (auto w = write_all(fd, buf, static_cast<size_t>(n)); !w) return w;
  }
}

Result<void> unpack_entry(archive* a, archive_entry* e, int root) {
  const char* raw = archive_entry_pathname(e);
  const std::string name = raw ? raw : "";
  auto parts = safe_components(name);
  if (!parts) return fail("arşivde güvensiz yol: " + name);
  const auto type = archive_entry_filetype(e);
  if (parts->empty()) {
    if (type == AE_IFDIR) return success();  // the archive's "./"
    return fail("arşivde güvensiz yol: " + name);
  }
  auto parent = open_dir(root, *parts, parts->size() - 1, true);
  if (!parent) return fail("arşiv açılamadı: " + name + ": " + parent.error());
  const std::string& leaf = parts->back();
  const int pfd = parent->fd;

  if (const char* hard = archive_entry_hardlink(e)) {
    auto target = safe_components(hard);
    if (!target || target->empty()) return fail("arşivde klasör dışına çıkan bağlantı: " + name);
    auto tdir = open_dir(root, *target, target->size() - 1, false);
    if (!tdir || ::linkat(tdir->fd, target->back().c_str(), pfd, leaf.c_str(), 0) < 0)
      return fail("arşiv açılamadı: " + name + ": " + (tdir ? os_error() : tdir.error()));
    return success();
  }
  switch (type) {
    case AE_IFDIR: {
      if (::mkdirat(pfd, leaf.c_str(), 0755) < 0 && errno != EEXIST)
        return fail("arşiv açılamadı: " + name + ": " + os_error());
      auto dir = open_dir(pfd, {leaf}, 1, false);  // an existing link in its place is refused
      if (!dir) return fail("arşiv açılamadı: " + name + ": " + dir.error());
      return success();
    }
    case AE_IFLNK: {
      const char* target = archive_entry_symlink(e);
      if (!target || !link_stays_inside(*parts, target)) return fail("arşivde klasör dışına çıkan bağlantı: " + name);
      if (::symlinkat(target, pfd, leaf.c_str()) < 0) return fail("arşiv açılamadı: " + name + ": " + os_error());
      return success();
    }
    case AE_IFREG: {
      // Permission bits only: no set-id bits, nothing writable by others.
      const mode_t mode = (archive_entry_perm(e) & 0755) | 0600;
      Fd out(::openat(pfd, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
      if (!out) return fail("arşiv açılamadı: " + name + ": " + os_error());
      if (auto w = write_entry_data(a, out.fd); !w) return fail(w.error().starts_with("arşiv") ? w.error() : "arşiv açılamadı: " + name + ": " + w.error());
      return success();
    }
    default:
      return fail("arşivde desteklenmeyen girdi: " + name);
  }
}

}  // namespace

Result<void> unpack_archive(int fd, const fs::path& dest) {
  Fd root(::open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!root) return fail("arşiv açılamadı: " + os_error());
  archive* a = archive_read_new();
  archive_read_support_filter_gzip(a);
  archive_read_support_filter_zstd(a);
  archive_read_support_format_tar(a);
  Result<void> result = success();
  if (archive_read_open_fd(a, fd, 64 * 1024) != ARCHIVE_OK) {
    result = fail(std::string("arşiv okunamadı: ") + archive_error_string(a));
  } else {
    for (;;) {
      archive_entry* e = nullptr;
      int rc = archive_read_next_header(a, &e);
      if (rc == ARCHIVE_EOF) break;
      if (rc < ARCHIVE_WARN) {
        result = fail(std::string("arşiv okunamadı: ") + archive_error_string(a));
        break;
      }
      if (auto done = unpack_entry(a, e, root.fd); !done) {
        result = done;
        break;
      }
    }
  }
  archive_read_free(a);
  return result;
}

}  // namespace morvane::ollama

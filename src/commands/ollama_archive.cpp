// Unpacking the local AI server's release archive into its private folder:
// nothing may land outside the folder, point outside it, or take more of the
// disk than the limits allow.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "commands/ollama_files.hpp"
#include "commands/ollama_install.hpp"

namespace morvane::ollama {
namespace fs = std::filesystem;
using files::Fd;
using files::os_error;
using files::size_text;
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

// Whether a link's target, read from the link's own folder, stays inside the
// root however the kernel resolves it. The target must be relative and may
// climb with ".." only before its first name, no higher than the root: that
// climb passes only the link's own parent folders, and the rest goes down by
// name, into a folder or through a link that stays inside by the same rule.
// A ".." after a name climbs from wherever that name leads when it is a
// link: with `s -> ../..` beside it, `t -> s/../../x` reads as inside yet
// lands two folders above the root. The release archive's links (versioned
// libraries beside each other, a library in the folder above) pass.
bool link_stays_inside(const std::vector<std::string>& link, std::string_view target) {
  if (target.empty() || target.front() == '/') return false;
  size_t climbs = 0;
  bool named = false;
  size_t start = 0;
  while (start <= target.size()) {
    size_t slash = target.find('/', start);
    if (slash == std::string_view::npos) slash = target.size();
    std::string_view part = target.substr(start, slash - start);
    if (part == "..") {
      if (named) return false;
      ++climbs;
    } else if (!part.empty() && part != ".") {
      named = true;
    }
    start = slash + 1;
  }
  return climbs < link.size();  // the link's folder lies link.size() - 1 folders below the root
}

// One unpacking: the archive, the root folder, and what has been made so far.
struct Unpack {
  archive* a = nullptr;
  int root = -1;
  const InstallLimits& limits;
  // The bytes the files may take: the size cap, or the ratio times the
  // archive when that is less.
  std::uint64_t budget = 0;
  std::string over_budget;  // the refusal once the budget is spent
  std::uint64_t written = 0;
  std::uint64_t made = 0;  // entries and the folders their paths made

  std::string too_many() const { return "arşivde çok fazla girdi: en çok " + std::to_string(limits.max_entries); }
};

// Opens (making it when asked, within the entry limit) the folder
// `parts[0..count)` below `root` without following any link on the way.
Result<Fd> open_dir(int root, const std::vector<std::string>& parts, size_t count, Unpack* making) {
  Fd cur(::dup(root));
  if (!cur) return fail(os_error());
  for (size_t i = 0; i < count; ++i) {
    if (making) {
      if (::mkdirat(cur.fd, parts[i].c_str(), 0755) == 0) {
        if (++making->made > making->limits.max_entries) return fail(making->too_many());
      } else if (errno != EEXIST) {
        return fail(os_error());
      }
    }
    int next = ::openat(cur.fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return fail(os_error());
    cur = Fd(next);
  }
  return cur;
}

Result<void> write_entry_data(Unpack& u, int fd, const std::string& name) {
  char buf[64 * 1024];
  for (;;) {
    la_ssize_t n = archive_read_data(u.a, buf, sizeof buf);
    if (n < 0) return fail(std::string("arşiv okunamadı: ") + archive_error_string(u.a));
    if (n == 0) return success();
    // The header's size was checked; this holds whatever the data turns out to be.
    u.written += static_cast<std::uint64_t>(n);
    if (u.written > u.budget) return fail(u.over_budget);
    if (auto w = files::write_all(fd, buf, static_cast<size_t>(n)); !w)
      return fail("arşiv açılamadı: " + name + ": " + w.error());
  }
}

Result<void> unpack_entry(Unpack& u, archive_entry* e) {
  const char* raw = archive_entry_pathname(e);
  const std::string name = raw ? raw : "";
  auto parts = safe_components(name);
  if (!parts) return fail("arşivde güvensiz yol: " + name);
  const auto type = archive_entry_filetype(e);
  if (parts->empty()) {
    if (type == AE_IFDIR) return success();  // the archive's "./"
    return fail("arşivde güvensiz yol: " + name);
  }
  if (++u.made > u.limits.max_entries) return fail(u.too_many());
  auto parent = open_dir(u.root, *parts, parts->size() - 1, &u);
  if (!parent) {
    if (u.made > u.limits.max_entries) return parent.failure();
    return fail("arşiv açılamadı: " + name + ": " + parent.error());
  }
  const std::string& leaf = parts->back();
  const int pfd = parent->fd;

  if (const char* hard = archive_entry_hardlink(e)) {
    auto target = safe_components(hard);
    if (!target || target->empty()) return fail("arşivde klasör dışına çıkan bağlantı: " + name);
    auto tdir = open_dir(u.root, *target, target->size() - 1, nullptr);
    if (!tdir) return fail("arşiv açılamadı: " + name + ": " + tdir.error());
    // Only a file: a second name for a symbolic link would read its target
    // from another folder than the one it was checked from.
    struct stat st{};
    if (::fstatat(tdir->fd, target->back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
      return fail("arşivde klasör dışına çıkan bağlantı: " + name);
    if (::linkat(tdir->fd, target->back().c_str(), pfd, leaf.c_str(), 0) < 0)
      return fail("arşiv açılamadı: " + name + ": " + os_error());
    return success();
  }
  switch (type) {
    case AE_IFDIR: {
      if (::mkdirat(pfd, leaf.c_str(), 0755) < 0 && errno != EEXIST)
        return fail("arşiv açılamadı: " + name + ": " + os_error());
      auto dir = open_dir(pfd, {leaf}, 1, nullptr);  // an existing link in its place is refused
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
      const la_int64_t announced = archive_entry_size_is_set(e) ? archive_entry_size(e) : 0;
      const std::uint64_t size = announced > 0 ? static_cast<std::uint64_t>(announced) : 0;
      if (size > u.budget - u.written) return fail(u.over_budget);
      if (auto no = files::short_of_space(u.root, size, u.limits.disk_reserve_bytes)) return fail("diskte " + *no);
      // Permission bits only: no set-id bits, nothing writable by others.
      const mode_t mode = (archive_entry_perm(e) & 0755) | 0600;
      Fd out(::openat(pfd, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
      if (!out) return fail("arşiv açılamadı: " + name + ": " + os_error());
      return write_entry_data(u, out.fd, name);
    }
    default:
      return fail("arşivde desteklenmeyen girdi: " + name);
  }
}

}  // namespace

Result<void> unpack_archive(int fd, const fs::path& dest, const InstallLimits& limits) {
  Fd root(::open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!root) return fail("arşiv açılamadı: " + os_error());
  struct stat st{};
  if (::fstat(fd, &st) < 0) return fail("arşiv okunamadı: " + os_error());
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  const bool sized = S_ISREG(st.st_mode) && at >= 0;
  const std::uint64_t packed = sized && st.st_size > at ? static_cast<std::uint64_t>(st.st_size - at) : 0;
  // The unpacked tree is larger than its archive; one that does not even fit
  // packed is refused before anything is written.
  if (auto no = files::short_of_space(root.fd, packed, limits.disk_reserve_bytes)) return fail("diskte " + *no);

  Unpack u{.limits = limits};
  u.root = root.fd;
  const std::uint64_t ratio = limits.max_unpacked_ratio;
  const bool ratio_overflows = packed > UINT64_MAX / std::max<std::uint64_t>(ratio, 1);
  const std::uint64_t by_ratio = !sized || ratio_overflows ? UINT64_MAX : packed * ratio;
  if (by_ratio < limits.max_unpacked_bytes) {
    u.budget = by_ratio;
    u.over_budget = "arşiv açılınca çok büyük: boyutunun " + std::to_string(ratio) + " katını aşıyor";
  } else {
    u.budget = limits.max_unpacked_bytes;
    u.over_budget = "arşiv açılınca çok büyük: " + size_text(limits.max_unpacked_bytes) + " sınırını aşıyor";
  }

  u.a = archive_read_new();
  archive_read_support_filter_gzip(u.a);
  archive_read_support_filter_zstd(u.a);
  archive_read_support_format_tar(u.a);
  Result<void> result = success();
  if (archive_read_open_fd(u.a, fd, 64 * 1024) != ARCHIVE_OK) {
    result = fail(std::string("arşiv okunamadı: ") + archive_error_string(u.a));
  } else {
    for (;;) {
      archive_entry* e = nullptr;
      int rc = archive_read_next_header(u.a, &e);
      if (rc == ARCHIVE_EOF) break;
      if (rc < ARCHIVE_WARN) {
        result = fail(std::string("arşiv okunamadı: ") + archive_error_string(u.a));
        break;
      }
      if (auto done = unpack_entry(u, e); !done) {
        result = done;
        break;
      }
    }
  }
  archive_read_free(u.a);
  return result;
}

}  // namespace morvane::ollama

// Process restart: the page may restart the program (after an update) but not
// end it. The running shell is stopped first; once its event loop has
// returned, the new process is started and this one ends normally.
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "lib/gerror.hpp"
#include "shell/plugin_parts.hpp"

namespace morvane::plugin {
namespace {

std::mutex g_mutex;
std::optional<ExecTarget> g_target;

}  // namespace

ExecTarget self_exec_target() {
  ExecTarget t{"/proc/self/exe", {}};
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (std::size_t start = 0; start < all.size();) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    t.argv.emplace_back(all.substr(start, end - start));
    start = end + 1;
  }
  if (t.argv.empty()) t.argv.emplace_back("morvane");
  return t;
}

Reply request_restart(ExecTarget target, const std::function<void()>& quit_loop) {
  if (target.argv.empty()) return fail("yeniden başlatma hazırlanamadı");
  {
    std::lock_guard lock(g_mutex);
    g_target = std::move(target);
  }
  quit_loop();
  return null_reply();
}

void start_pending_restart() {
  std::optional<ExecTarget> target;
  {
    std::lock_guard lock(g_mutex);
    target.swap(g_target);
  }
  if (!target) return;
  std::fflush(nullptr);
  std::vector<gchar*> argv;
  for (auto& a : target->argv) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The image of this program, started with its own argument vector (argv[0] kept).
  g_autoptr(GError) error = nullptr;
  const auto flags = static_cast<GSpawnFlags>(G_SPAWN_FILE_AND_ARGV_ZERO | G_SPAWN_LEAVE_DESCRIPTORS_OPEN);
  std::vector<gchar*> with_path{target->path.data()};
  with_path.insert(with_path.end(), argv.begin(), argv.end());
  if (!g_spawn_async(nullptr, with_path.data(), nullptr, flags, nullptr, nullptr, nullptr, &error))
    std::fprintf(stderr, "restart failed: %s\n", failure_of(error, "?").text.c_str());
}

}  // namespace morvane::plugin

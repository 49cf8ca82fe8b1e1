// Process restart: the page may restart the program (after an update) but not
// end it. The running shell is stopped first; the new image replaces this
// process once the event loop has returned and the process ends normally.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "shell/plugin_parts.hpp"

namespace morvane::plugin {
namespace {

std::mutex g_mutex;
std::optional<ExecTarget> g_target;

void exec_pending_target() {
  std::optional<ExecTarget> target;
  {
    std::lock_guard lock(g_mutex);
    target.swap(g_target);
  }
  if (!target || target->argv.empty()) return;
  std::fflush(nullptr);
  std::vector<char*> argv;
  for (auto& a : target->argv) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(target->path.c_str(), argv.data());
  std::fprintf(stderr, "restart failed: %s\n", std::strerror(errno));
}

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

CommandResult request_restart(ExecTarget target, const std::function<void()>& quit_loop) {
  static std::once_flag registered;
  bool ok = true;
  std::call_once(registered, [&] { ok = std::atexit(exec_pending_target) == 0; });
  if (!ok) return CommandResult::fail("the restart could not be prepared");
  {
    std::lock_guard lock(g_mutex);
    g_target = std::move(target);
  }
  quit_loop();
  return CommandResult::null();
}

}  // namespace morvane::plugin

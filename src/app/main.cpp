// Program entry: builds the application context on a start-up thread with an
// 8 MiB stack, then runs the shell's event loop on the main thread.
#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>

#include "app/command_table.hpp"
#include "shell/shell.hpp"

namespace {

// The size is given to pthread_attr_setstacksize, so it bounds only the start-up thread; the main
// thread keeps its own stack.
constexpr size_t kStartupStack = 8u * 1024u * 1024u;

// Shared by main and the start-up thread without a lock. It lives on main's stack, which works
// because main joins the thread before reading context. An empty context after the join means the
// build failed.
struct StartupJob {
  morvane::EmbeddedAssets assets;
  std::optional<morvane::AppContext> context;
};

void* build_context(void* arg) {
  auto* job = static_cast<StartupJob*>(arg);
  try {
    // An exception leaving a thread's start routine would end the process through std::terminate,
    // so it is caught here and turned into an empty context.
    job->context.emplace(morvane::build_app_context(job->assets));
  } catch (...) {
    job->context.reset();
  }
  return nullptr;
}

[[noreturn]] void fail(const char* message) {
  std::fputs(message, stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  // _Exit runs no destructors or atexit handlers.
  std::_Exit(101);
}

}  // namespace

int main() {
  StartupJob job{morvane::embedded_assets(), std::nullopt};

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kStartupStack);
  pthread_t thread;
  if (int err = pthread_create(&thread, &attr, build_context, &job); err != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(err));
    return 101;
  }
  pthread_attr_destroy(&attr);
  pthread_setname_np(thread, "morvane-context");
  pthread_join(thread, nullptr);
  if (!job.context) fail("the generated application context failed during its creation");

  try {
    return morvane::run_shell(std::move(*job.context), [](morvane::CommandRequest request,
                                                           const morvane::TaskSpawner& spawn) {
      return morvane::command_dispatcher(std::move(request), spawn);
    });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error while running the application: %s\n", e.what());
    return 101;
  }
}

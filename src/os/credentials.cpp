#include "os/credentials.hpp"

// The item-path calls (the search for paths, the open session's path, decoding
// a secret) are declared in libsecret's "unstable" part.
#define SECRET_WITH_UNSTABLE 1
#define SECRET_API_SUBJECT_TO_CHANGE 1
#include <libsecret/secret.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "lib/command.hpp"
#include "lib/gerror.hpp"

namespace morvane::credentials {
namespace {

// Items are matched by their two attributes only (not by schema name), so an
// entry written by `secret-tool store service X user Y` is found as well.
const SecretSchema kSchema = {
    "org.morvane.Credential",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
};

// What the Secret Service is blamed for when it gives no reason of its own.
constexpr const char* kUnknownError = "anahtarlık hizmeti bilinmeyen bir hata verdi";

Failure failure_of(const GError* error) { return morvane::failure_of(error, kUnknownError); }

struct SecretValueUnref {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

// The entry's secret, read on the keyring thread. Not through libsecret's
// lookup: in libsecret 0.20.5 secret_password_lookup_* and
// secret_service_get_secret(s)_for_dbus_path*, sync or not, keep the body of
// every GetSecrets reply for good (about 1.3 KB), and a fresh SecretItem for
// the path keeps about 1 KB as well; every account request and session check
// reads the session anew. Searching for the item's path and asking for its
// secret with one plain call on the service's own proxy, in the session the
// service already opened, keeps nothing, and still sees each change another
// program makes. What the lookup did is kept: the first matching unlocked
// item, a locked one unlocked first (the keyring's own prompt), none when
// there is none.
Result<std::optional<std::string>> read_secret(const Entry& entry) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(SecretService) svc = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (!svc) return failure_of(error);
  g_autoptr(GHashTable) attributes =
      secret_attributes_build(&kSchema, "service", entry.service.c_str(), "user", entry.user.c_str(), nullptr);
  if (!attributes) return fail(kUnknownError);
  g_auto(GStrv) unlocked = nullptr;
  g_auto(GStrv) locked = nullptr;
  if (!secret_service_search_for_dbus_paths_sync(svc, &kSchema, attributes, nullptr, &unlocked, &locked, &error))
    return failure_of(error);
  const gchar* path = unlocked && unlocked[0] ? unlocked[0] : nullptr;
  if (!path && locked && locked[0]) {
    const gchar* to_unlock[] = {locked[0], nullptr};
    const gint opened = secret_service_unlock_dbus_paths_sync(svc, to_unlock, nullptr, nullptr, &error);
    if (opened < 0 || error) return failure_of(error);
    if (opened == 0) return std::optional<std::string>();  // the prompt was dismissed
    path = locked[0];
  }
  if (!path) return std::optional<std::string>();
  if (!secret_service_get_session_dbus_path(svc) && !secret_service_ensure_session_sync(svc, nullptr, &error))
    return failure_of(error);
  const gchar* paths[] = {path, nullptr};
  g_autoptr(GVariant) reply =
      g_dbus_proxy_call_sync(G_DBUS_PROXY(svc), "GetSecrets",
                             g_variant_new("(^aoo)", paths, secret_service_get_session_dbus_path(svc)),
                             G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (!reply) return failure_of(error);
  g_autoptr(GVariant) secrets = g_variant_get_child_value(reply, 0);
  g_autoptr(GVariant) encoded = g_variant_lookup_value(secrets, path, G_VARIANT_TYPE("(oayays)"));
  if (!encoded) return std::optional<std::string>();  // gone, or left locked, since the search
  SecretValuePtr value(secret_service_decode_dbus_secret(svc, encoded));
  if (!value) return fail(kUnknownError);
  gsize len = 0;
  const gchar* data = secret_value_get(value.get(), &len);
  return std::optional<std::string>(std::string(data ? data : "", data ? len : 0));
}

// Callers that may wait in the queue at once; a caller that finds it full
// waits for room within its own kWait.
constexpr std::size_t kQueueCapacity = 16;

// The one thread that talks to the Secret Service. Every libsecret call and
// every GObject reference it hands out lives and dies on this thread. A caller
// whose access is still queued when its wait ends takes it out again; one
// whose access has begun leaves it to finish and drops its result. So a
// service that never answers holds one access and this thread, nothing else.
class KeyringThread {
 public:
  // Never destroyed: at exit the thread may still be inside a call.
  static KeyringThread& instance() {
    static auto* const thread = new KeyringThread;
    return *thread;
  }

  // Runs `access` on the thread; false when it has not ended by `deadline`.
  bool run(std::function<void()> access, std::chrono::steady_clock::time_point deadline) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    auto task = std::make_shared<Task>();
    task->access = std::move(access);
    task->deadline = deadline;
    std::unique_lock lock(mu_);
    if (!started_) {
      try {
        std::thread([this] { loop(); }).detach();
      } catch (const std::system_error&) {
        return false;
      }
      started_ = true;
    }
    if (!changed_.wait_until(lock, deadline, [&] { return queue_.size() < kQueueCapacity; })) return false;
    queue_.push_back(task);
    work_.notify_one();
    // Done unmade: taken too late by the thread, so not answered in time.
    if (changed_.wait_until(lock, deadline, [&] { return task->done; })) return task->made;
    // Not begun yet: no one will want its answer, so it is never asked.
    if (auto it = std::find(queue_.begin(), queue_.end(), task); it != queue_.end()) queue_.erase(it);
    return false;
  }

 private:
  struct Task {
    std::function<void()> access;
    std::chrono::steady_clock::time_point deadline;
    bool made = false;  // the access was made, not passed over as too late
    bool done = false;
  };

  void loop() {
    std::unique_lock lock(mu_);
    for (;;) {
      work_.wait(lock, [this] { return !queue_.empty(); });
      std::shared_ptr<Task> task = std::move(queue_.front());
      queue_.pop_front();
      changed_.notify_all();  // room in the queue
      lock.unlock();
      // A caller whose wait has just ended, and who has not yet taken its
      // access out again, has its answer already: the access is never made late.
      const bool in_time = std::chrono::steady_clock::now() < task->deadline;
      if (in_time) {
        try {
          task->access();
        } catch (...) {
          // The caller finds no result and reports the store's failure.
        }
      }
      // The access's own copies (its captures) go here, on this thread.
      task->access = nullptr;
      lock.lock();
      task->made = in_time;
      task->done = true;
      changed_.notify_all();
    }
  }

  std::mutex mu_;
  std::condition_variable work_;     // the thread waits for a task
  std::condition_variable changed_;  // callers wait for room or for their task
  std::deque<std::shared_ptr<Task>> queue_;
  bool started_ = false;
};

// Callers outside the dispatcher's lane (a worker that has left it and now
// saves what its request brought, say) that may wait on the keyring at once.
// One past them fails at once with unanswered(), as its turn could come only
// after theirs: so however many workers reach the keyring, only the lane's
// few and these wait on it, and every other command finds a worker.
constexpr int kOutsideWaiters = 2;
std::atomic<int> g_outside_waiters{0};

bool take_outside_turn() {
  int n = g_outside_waiters.load();
  while (n < kOutsideWaiters)
    if (g_outside_waiters.compare_exchange_weak(n, n + 1)) return true;
  return false;
}
void end_outside_turn() { g_outside_waiters.fetch_sub(1); }

// A lane runner's wait is bounded by the lane's own count of workers.
bool in_lane() { return AnswerDeadline::current().has_value(); }

// The deadline of the thread's outermost Deadline, if one lives.
thread_local std::optional<std::chrono::steady_clock::time_point> t_deadline;

// kWait from now, or earlier when the command running on this thread has been
// answered for by then (its wait began when the page called it).
std::chrono::steady_clock::time_point fresh_deadline() {
  const auto own = std::chrono::steady_clock::now() + kWait;
  const auto answered = AnswerDeadline::current();
  return answered ? std::min(own, *answered) : own;
}

// `access` run on the keyring thread within kWait (or the thread's deadline):
// its result, or `unanswered()`.
template <class T>
Result<T> bounded(std::function<Result<T>()> access) {
  // An access outside any Deadline is a step of its own: one of the few
  // outside the lane that wait, or failed at once when those are taken.
  const Deadline step;
  auto result = std::make_shared<std::optional<Result<T>>>();
  const bool ended = KeyringThread::instance().run([access = std::move(access), result] { result->emplace(access()); },
                                                   step.when());
  if (!ended) return unanswered();
  if (!*result) return fail(kUnknownError);
  return std::move(**result);
}

}  // namespace

Deadline::Deadline() : outermost_(!t_deadline) {
  if (!outermost_) return;
  if (in_lane() || (outside_turn_ = take_outside_turn()))
    t_deadline = fresh_deadline();
  else
    t_deadline = std::chrono::steady_clock::now();  // no turn: its accesses fail at once
}
Deadline::~Deadline() {
  if (!outermost_) return;
  t_deadline.reset();
  if (outside_turn_) end_outside_turn();
}
std::chrono::steady_clock::time_point Deadline::when() const { return *t_deadline; }

Result<Entry> open(std::string service, std::string user) {
  if (service.empty() || user.empty()) return fail("hizmet ya da kullanıcı adı boş");
  if (!g_utf8_validate(service.data(), static_cast<gssize>(service.size()), nullptr) ||
      !g_utf8_validate(user.data(), static_cast<gssize>(user.size()), nullptr))
    return fail("hizmet ya da kullanıcı adı geçerli UTF-8 değil");
  auto connected = bounded<void>([]() -> Result<void> {
    g_autoptr(GError) error = nullptr;
    g_autoptr(SecretService) svc = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!svc) return failure_of(error);
    return success();
  });
  if (!connected) return connected.failure();
  return Entry{std::move(service), std::move(user)};
}

Result<std::optional<std::string>> read(const Entry& entry) {
  return bounded<std::optional<std::string>>([entry]() { return read_secret(entry); });
}

Result<void> write(const Entry& entry, std::string_view value) {
  return bounded<void>([entry, value = std::string(value)]() -> Result<void> {
    // Storing adds a new item when the existing one carries another schema
    // name (for example one written by `secret-tool`), and a later lookup may
    // then return either. Clear every matching item first so exactly one
    // remains; the one keyring thread keeps two writers from interleaving.
    g_autoptr(GError) clear_error = nullptr;
    secret_password_clear_sync(&kSchema, nullptr, &clear_error, "service", entry.service.c_str(), "user",
                               entry.user.c_str(), nullptr);
    if (clear_error) return failure_of(clear_error);
    SecretValuePtr secret(secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));
    const std::string label = entry.service + " " + entry.user;
    g_autoptr(GError) error = nullptr;
    const gboolean stored = secret_password_store_binary_sync(&kSchema, SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                              secret.get(), nullptr, &error, "service",
                                                              entry.service.c_str(), "user", entry.user.c_str(),
                                                              nullptr);
    if (error) return failure_of(error);
    if (!stored) return fail("anahtarlık hizmeti kaydı saklamadı");
    return success();
  });
}

Result<bool> remove(const Entry& entry) {
  return bounded<bool>([entry]() -> Result<bool> {
    g_autoptr(GError) error = nullptr;
    const gboolean removed = secret_password_clear_sync(&kSchema, nullptr, &error, "service", entry.service.c_str(),
                                                        "user", entry.user.c_str(), nullptr);
    if (error) return failure_of(error);
    return removed != FALSE;
  });
}

namespace {

// The words of a time-out; unanswered() gives them their kind.
Failure time_out_failure() {
  return fail("anahtarlık hizmeti " + std::to_string(kWait.count()) + " saniye içinde yanıt vermedi");
}

}  // namespace

Failure unanswered() {
  Failure failure = time_out_failure();
  failure.kind = FailureKind::unanswered;
  return failure;
}

bool is_unanswered(const Failure& failure) { return failure.kind == FailureKind::unanswered; }

Failure unopened(const Failure& cause) { return fail("Anahtarlık açılamadı: " + cause.text); }

Failure failed(std::string_view prefix, const Failure& cause) {
  if (is_unanswered(cause)) return unopened(cause);
  return fail(std::string(prefix) + cause.text);
}

}  // namespace morvane::credentials

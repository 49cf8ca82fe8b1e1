#include "os/credentials.hpp"

#include <libsecret/secret.h>

#include <memory>
#include <mutex>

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

Failure failure_of(const GError* error) { return morvane::failure_of(error, "unknown Secret Service error"); }

struct SecretValueUnref {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

}  // namespace

Result<Entry> open(std::string service, std::string user) {
  if (service.empty() || user.empty()) return fail("empty service or user name");
  if (!g_utf8_validate(service.data(), static_cast<gssize>(service.size()), nullptr) ||
      !g_utf8_validate(user.data(), static_cast<gssize>(user.size()), nullptr))
    return fail("service or user name is not valid UTF-8");
  g_autoptr(GError) error = nullptr;
  g_autoptr(SecretService) svc = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (!svc) return failure_of(error);
  return Entry{std::move(service), std::move(user)};
}

Result<std::optional<std::string>> read(const Entry& entry) {
  g_autoptr(GError) error = nullptr;
  SecretValuePtr value(secret_password_lookup_binary_sync(&kSchema, nullptr, &error, "service", entry.service.c_str(),
                                                          "user", entry.user.c_str(), nullptr));
  if (error) return failure_of(error);
  if (!value) return std::optional<std::string>();
  gsize len = 0;
  const gchar* data = secret_value_get(value.get(), &len);
  return std::optional<std::string>(std::string(data ? data : "", data ? len : 0));
}

Result<void> write(const Entry& entry, std::string_view value) {
  // Storing adds a new item when the existing one carries another schema name
  // (for example one written by `secret-tool`), and a later lookup may then
  // return either. Clear every matching item first so exactly one remains;
  // the lock keeps two writers of this process from interleaving.
  static std::mutex write_mutex;
  std::lock_guard lock(write_mutex);
  g_autoptr(GError) clear_error = nullptr;
  secret_password_clear_sync(&kSchema, nullptr, &clear_error, "service", entry.service.c_str(), "user",
                             entry.user.c_str(), nullptr);
  if (clear_error) return failure_of(clear_error);
  SecretValuePtr secret(secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));
  const std::string label = entry.service + " " + entry.user;
  g_autoptr(GError) error = nullptr;
  const gboolean stored =
      secret_password_store_binary_sync(&kSchema, SECRET_COLLECTION_DEFAULT, label.c_str(), secret.get(), nullptr,
                                        &error, "service", entry.service.c_str(), "user", entry.user.c_str(), nullptr);
  if (error) return failure_of(error);
  if (!stored) return fail("the Secret Service did not store the item");
  return success();
}

std::string unanswered(long long seconds) {
  return "the Secret Service did not answer within " + std::to_string(seconds) + " seconds";
}

Result<bool> remove(const Entry& entry) {
  g_autoptr(GError) error = nullptr;
  const gboolean removed = secret_password_clear_sync(&kSchema, nullptr, &error, "service", entry.service.c_str(),
                                                      "user", entry.user.c_str(), nullptr);
  if (error) return failure_of(error);
  return removed != FALSE;
}

}  // namespace morvane::credentials

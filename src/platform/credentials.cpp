#include "platform/credentials.hpp"

#include <libsecret/secret.h>

#include <mutex>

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

std::string take_message(GError* error) {
  std::string text = error && error->message ? error->message : "unknown Secret Service error";
  if (error) g_error_free(error);
  return text;
}

}  // namespace

std::variant<Entry, std::string> open(std::string service, std::string user) {
  if (service.empty() || user.empty()) return std::string("empty service or user name");
  if (!g_utf8_validate(service.data(), static_cast<gssize>(service.size()), nullptr) ||
      !g_utf8_validate(user.data(), static_cast<gssize>(user.size()), nullptr))
    return std::string("service or user name is not valid UTF-8");
  GError* error = nullptr;
  SecretService* svc = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (!svc) return take_message(error);
  g_object_unref(svc);
  return Entry{std::move(service), std::move(user)};
}

Result read(const Entry& entry) {
  GError* error = nullptr;
  SecretValue* value = secret_password_lookup_binary_sync(&kSchema, nullptr, &error, "service",
                                                          entry.service.c_str(), "user", entry.user.c_str(), nullptr);
  if (error) {
    if (value) secret_value_unref(value);
    return {Status::failed, take_message(error)};
  }
  if (!value) return {Status::missing, {}};
  gsize len = 0;
  const gchar* data = secret_value_get(value, &len);
  Result out{Status::ok, std::string(data ? data : "", data ? len : 0)};
  secret_value_unref(value);
  return out;
}

std::optional<std::string> write(const Entry& entry, std::string_view value) {
  // Storing adds a new item when the existing one carries another schema name
  // (for example one written by `secret-tool`), and a later lookup may then
  // return either. Clear every matching item first so exactly one remains;
  // the lock keeps two writers of this process from interleaving.
  static std::mutex write_mutex;
  std::lock_guard lock(write_mutex);
  GError* clear_error = nullptr;
  secret_password_clear_sync(&kSchema, nullptr, &clear_error, "service", entry.service.c_str(), "user",
                             entry.user.c_str(), nullptr);
  if (clear_error) return take_message(clear_error);
  SecretValue* secret = secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain");
  const std::string label = entry.service + " " + entry.user;
  GError* error = nullptr;
  const gboolean stored =
      secret_password_store_binary_sync(&kSchema, SECRET_COLLECTION_DEFAULT, label.c_str(), secret, nullptr, &error,
                                        "service", entry.service.c_str(), "user", entry.user.c_str(), nullptr);
  secret_value_unref(secret);
  if (error) return take_message(error);
  if (!stored) return std::string("the Secret Service did not store the item");
  return std::nullopt;
}

Result remove(const Entry& entry) {
  GError* error = nullptr;
  const gboolean removed = secret_password_clear_sync(&kSchema, nullptr, &error, "service", entry.service.c_str(),
                                                      "user", entry.user.c_str(), nullptr);
  if (error) return {Status::failed, take_message(error)};
  return {removed ? Status::ok : Status::missing, {}};
}

}  // namespace morvane::credentials

#include "platform/gtk/secret_credentials.h"

#include <utility>

#include <libsecret/secret.h>

#include "platform/gtk/gobject_ptr.h"

namespace qovi::platform::gtk {

namespace {

using SecretValuePtr = Owned<SecretValue, secret_value_unref>;

// Items are matched by the schema's name too, so the schema carries the service's name.
SecretSchema schema_for(const std::string& service) {
  SecretSchema schema{};
  schema.name = service.c_str();
  schema.flags = SECRET_SCHEMA_NONE;
  schema.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
  schema.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
  schema.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
  return schema;
}

// A failure of the keyring's own operation is told apart from a store that cannot be reached.
Error store_error(GError* raw) {
  GErrorPtr e(raw);
  std::string text = e && e->message ? e->message : "unknown error";
  bool operation_failed = e && e->domain == SECRET_ERROR && e->code != SECRET_ERROR_IS_LOCKED;
  if (operation_failed) return error(std::move(text));
  return error(std::string(kStoreUnreachable) + text);
}

}  // namespace

SecretCredentials::SecretCredentials(std::string service) : service_(std::move(service)) {}

Result<std::optional<std::string>> SecretCredentials::read(const std::string& account) const {
  SecretSchema schema = schema_for(service_);
  GError* e = nullptr;
  // The binary lookup hands back the stored bytes even when they are not UTF-8.
  SecretValuePtr value(secret_password_lookup_binary_sync(
      &schema, nullptr, &e, "service", service_.c_str(), "account", account.c_str(), nullptr));
  if (e) return store_error(e);
  if (!value) return std::optional<std::string>();
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  return std::optional<std::string>(std::string(bytes, length));
}

Status SecretCredentials::write(const std::string& account, const std::string& secret) {
  SecretSchema schema = schema_for(service_);
  SecretValuePtr value(
      secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
  std::string label = service_ + ": " + account;
  GError* e = nullptr;
  gboolean stored = secret_password_store_binary_sync(
      &schema, SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(), nullptr, &e, "service",
      service_.c_str(), "account", account.c_str(), nullptr);
  if (!stored) return store_error(e);
  return {};
}

Status SecretCredentials::remove(const std::string& account) {
  SecretSchema schema = schema_for(service_);
  GError* e = nullptr;
  // False without an error means there was nothing to remove.
  secret_password_clear_sync(&schema, nullptr, &e, "service", service_.c_str(), "account",
                             account.c_str(), nullptr);
  if (e) return store_error(e);
  return {};
}

}  // namespace qovi::platform::gtk

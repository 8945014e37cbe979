#pragma once
// Secrets in the Secret Service (the desktop keyring) through libsecret: one item per account,
// with the attributes service and account under the schema named after the service.
#include <string>

#include "platform/credentials.h"

namespace qovi::platform::gtk {

class SecretCredentials final : public Credentials {
 public:
  explicit SecretCredentials(std::string service);

  Result<std::optional<std::string>> read(const std::string& account) const override;
  Status write(const std::string& account, const std::string& secret) override;
  Status remove(const std::string& account) override;

 private:
  std::string service_;
};

}  // namespace qovi::platform::gtk

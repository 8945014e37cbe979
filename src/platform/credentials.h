#pragma once
// The system's store of secrets, one per account under the browser's own service.
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace qovi::platform {

// Back ends start an error text with this when the store itself cannot be reached (no store on
// the bus, a locked keyring), so callers can tell it from a failed operation.
inline constexpr std::string_view kStoreUnreachable = "unreachable: ";

class Credentials {
 public:
  virtual ~Credentials() = default;
  // The secret stored for the account; none when there is none; the store's error text else.
  // The secret comes back as the bytes stored: callers check its encoding.
  virtual Result<std::optional<std::string>> read(const std::string& account) const = 0;
  virtual Status write(const std::string& account, const std::string& secret) = 0;
  // Removing an account that has no secret succeeds.
  virtual Status remove(const std::string& account) = 0;
};

}  // namespace qovi::platform

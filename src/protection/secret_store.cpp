/*
 * Puts size checks and fixed error texts around the platform credential store. Writes, reads and
 * removals check the limits first, so an oversized account does not reach the store, and store
 * failures are translated into one of two messages.
 */
#include "protection/secret_store.h"

#include "app/file_io.h"

#include <cstdint>
#include <string_view>

namespace qovi {

namespace {

constexpr std::string_view kService = "fr.qovi.browser";
constexpr size_t kUserLimit = 513;
constexpr size_t kTargetLimit = 32767;
constexpr size_t kPasswordBlobLimit = 2560;

Error limit_error(std::string_view name, size_t limit) {
  return error("Attribute '" + std::string(name) + "' is longer than platform limit of " +
               std::to_string(limit) + " chars");
}

// UTF-16 code units of UTF-8 text: four-byte sequences take two, every other sequence one.
size_t utf16_units(std::string_view text) {
  size_t units = 0;
  for (unsigned char c : text) {
    // Counts lead bytes and skips continuation bytes: "é" (C3 A9) gives 1, while a lead byte such
    // as F0 adds a second unit below for the surrogate pair.
    if ((c & 0xC0) != 0x80) units += 1;
    if ((c & 0xF8) == 0xF0) units += 1;
  }
  return units;
}

Error store_failure(const std::string& text) {
  // rfind from position 0 is a prefix test; the marker is cut off and the remaining detail kept.
  if (text.rfind(platform::kStoreUnreachable, 0) == 0) {
    return error("Couldn't access platform secure storage: " +
                 text.substr(platform::kStoreUnreachable.size()));
  }
  return error("Platform secure storage failure: " + text);
}

}  // namespace

Status check_secret_limits(const std::string& account, const std::string& password) {
  if (account.size() > kUserLimit) return limit_error("user", kUserLimit);
  if (account.size() + 1 + kService.size() > kTargetLimit)
    return limit_error("target", kTargetLimit);
  // Two bytes per UTF-16 unit: 1280 units make exactly 2560 and fit, 1281 do not.
  if (2 * utf16_units(password) > kPasswordBlobLimit) {
    return limit_error("password", kPasswordBlobLimit);
  }
  return {};
}

Status store_secret(platform::Credentials& store, const std::string& account,
                    const std::string& password) {
  if (Status fits = check_secret_limits(account, password); !fits) return fits;
  if (Status written = store.write(account, password); !written) {
    return store_failure(written.error());
  }
  return {};
}

Result<std::string> read_secret(const platform::Credentials& store, const std::string& account) {
  // The empty password always fits, so this tests just the account.
  if (Status fits = check_secret_limits(account, ""); !fits) return Error{fits.error()};
  auto read = store.read(account);
  if (!read) return store_failure(read.error());
  // A successful read can still hold no value, which is reported as a missing entry.
  if (!*read) return error("No matching entry found in secure storage");
  if (!is_utf8(**read)) return error("Password cannot be UTF-8 encoded");
  return std::move(**read);
}

void delete_secret(platform::Credentials& store, const std::string& account) {
  // store_secret refuses such an account, so there is nothing of its making to remove.
  if (!check_secret_limits(account, "")) return;
  (void)store.remove(account);
}

}  // namespace qovi

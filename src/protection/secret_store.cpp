#include "protection/secret_store.h"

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
    if ((c & 0xC0) != 0x80) units += 1;
    if ((c & 0xF8) == 0xF0) units += 1;
  }
  return units;
}

// The length of the sequence a lead byte opens, 0 for a byte that cannot open one.
size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    auto lead = static_cast<unsigned char>(s[i]);
    size_t n = sequence_length(lead);
    if (n == 0 || i + n > s.size()) return false;
    uint32_t cp = n == 1 ? lead : lead & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      auto next = static_cast<unsigned char>(s[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (next & 0x3F);
    }
    bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

Error store_failure(const std::string& text) {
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
  if (Status fits = check_secret_limits(account, ""); !fits) return Error{fits.error()};
  auto read = store.read(account);
  if (!read) return store_failure(read.error());
  if (!*read) return error("No matching entry found in secure storage");
  if (!valid_utf8(**read)) return error("Password cannot be UTF-8 encoded");
  return std::move(**read);
}

void delete_secret(platform::Credentials& store, const std::string& account) {
  if (!check_secret_limits(account, "")) return;
  (void)store.remove(account);
}

}  // namespace qovi

/*
 * Builds, prints and compares origins. An Origin starts out opaque, and tuple() clears that flag
 * as it fills in the fields.
 */
#include "url/origin.h"

namespace qovi::url {

Origin Origin::tuple(std::string scheme, std::string host, std::optional<std::uint16_t> port) {
  Origin origin;
  origin.opaque_ = false;
  origin.scheme_ = std::move(scheme);
  origin.host_ = std::move(host);
  origin.port_ = port;
  return origin;
}

std::string Origin::serialize() const {
  if (opaque_) return "null";
  std::string out = scheme_ + "://" + host_;
  if (port_) out += ':' + std::to_string(*port_);
  return out;
}

bool same_origin(const Origin& a, const Origin& b) {
  // Tested first, because two opaque origins have the same empty fields and would compare equal
  // below.
  if (a.is_opaque() || b.is_opaque()) return false;
  return a.scheme() == b.scheme() && a.host() == b.host() && a.port() == b.port();
}

}  // namespace qovi::url

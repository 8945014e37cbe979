/*
 * Reduces an address, or a tab's current one, to its serialised origin so that callers can compare
 * origins as strings.
 */
#include "protection/tab_origin.h"

#include "app/app.h"
#include "url/url.h"

namespace qovi {

std::optional<std::string> origin_of(const std::string& url) {
  auto parsed = url::parse(url);
  if (!parsed) return std::nullopt;
  std::string origin = parsed->origin().serialize();
  // Opaque origins serialise as "null"; passing that on would make unrelated documents compare
  // equal.
  if (origin == "null") return std::nullopt;
  return origin;
}

std::optional<std::string> committed_origin(App& app, const std::string& tab) {
  auto address = app.webviews().url(tab);
  if (!address) return std::nullopt;
  return origin_of(*address);
}

}  // namespace qovi

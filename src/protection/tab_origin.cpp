#include "protection/tab_origin.h"

#include "app/app.h"
#include "url/url.h"

namespace qovi {

std::optional<std::string> committed_origin(App& app, const std::string& tab) {
  auto address = app.webviews().url(tab);
  if (!address) return std::nullopt;
  auto parsed = url::parse(*address);
  if (!parsed) return std::nullopt;
  std::string origin = parsed->origin().serialize();
  if (origin == "null") return std::nullopt;
  return origin;
}

}  // namespace qovi

#include "shell/sentinel.h"

#include "url/form_urlencoded.h"

namespace qovi {
namespace {

std::string value_of(const url::QueryPairs& pairs, const char* name) {
  return url::last_value(pairs, name).value_or("");
}

}  // namespace

std::optional<Sentinel> read_sentinel(const url::Url& target) {
  std::string_view host = target.hostname();
  if (host != kSignalHost && host != kSaveHost) return std::nullopt;
  url::QueryPairs pairs = url::form_urlencoded_parse(target.query().value_or(""));
  if (host == kSignalHost) {
    return sentinel::Signal{value_of(pairs, "autoplay") == "1", value_of(pairs, "infinite") == "1"};
  }
  return sentinel::Save{value_of(pairs, "o"), value_of(pairs, "u"), value_of(pairs, "p")};
}

}  // namespace qovi

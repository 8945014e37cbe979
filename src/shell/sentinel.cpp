/*
 * Turns the query of an address on the signal host into two flags.
 */
#include "shell/sentinel.h"

#include "url/form_urlencoded.h"

namespace qovi {

std::optional<sentinel::Signal> read_sentinel(const url::Url& target) {
  if (target.hostname() != kSignalHost) return std::nullopt;
  url::QueryPairs pairs = url::form_urlencoded_parse(target.query().value_or(""));
  // Just the exact value 1 counts, and the last of repeated names wins: autoplay=1&autoplay=0
  // reads as false.
  auto on = [&](const char* name) { return url::last_value(pairs, name).value_or("") == "1"; };
  return sentinel::Signal{on("autoplay"), on("infinite")};
}

}  // namespace qovi

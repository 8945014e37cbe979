#pragma once

#include <re2/re2.h>

namespace qovi::filter {

// Regex rules run on the serialised URL, case-blind unless the rule says match-case.
inline RE2::Options regex_options(bool match_case) {
  RE2::Options o;
  o.set_case_sensitive(match_case);
  o.set_log_errors(false);
  o.set_max_mem(1 << 20);
  return o;
}

}  // namespace qovi::filter

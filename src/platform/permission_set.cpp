/*
 * Admits a label by prefix or by exact, case-sensitive name; an empty prefix admits every label,
 * an empty set none.
 */
#include "platform/platform.h"

#include <algorithm>

namespace qovi::platform {

bool PermissionSet::allows(const std::string& label) const {
  auto starts = [&](const std::string& p) { return label.starts_with(p); };
  return std::any_of(label_prefixes.begin(), label_prefixes.end(), starts) ||
         std::find(labels.begin(), labels.end(), label) != labels.end();
}

}  // namespace qovi::platform

/*
 * Returns the embedded cosmetic filter script as an owned string.
 */
#include "protection/cosmetic_filter.h"

#include "shell/scripts.h"

namespace qovi {

std::string cosmetic_filter_script() {
  return std::string(embedded_script("cosmetic_filter_script.js"));
}

}  // namespace qovi

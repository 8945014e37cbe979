/*
 * Hands out the embedded detector script as an owned string.
 */
#include "attention/impact_detector.h"

#include "shell/scripts.h"

namespace qovi {

std::string impact_detector_script() {
  return std::string(embedded_script("impact_detector_script.js"));
}

}  // namespace qovi

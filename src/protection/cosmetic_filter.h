#pragma once
// The style sheet that hides common ad containers, evaluated after each finished load.
#include <string>

namespace qovi {

std::string cosmetic_filter_script();

}  // namespace qovi

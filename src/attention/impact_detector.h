#pragma once
// The impact detector: autoplay and endless-feed signals from the page a tab shows.
#include <string>

namespace qovi {

// Evaluated in the isolated world of the top document of every tab after every finished load.
std::string impact_detector_script();

}  // namespace qovi

#pragma once
// The built-in domains of kids mode: category seeds and search services without adult filtering.
#include <array>
#include <string_view>

#include "protection/kid_state.h"

namespace qovi {

// Inserts the built-in seed domains into the three sets.
void seed_kid_lists(KidLists& lists);

extern const std::array<std::string_view, 6> kUnfilteredSearchDomains;

}  // namespace qovi

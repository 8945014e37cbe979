#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "filter/network_rule.h"

namespace qovi::filter {

// Lays the rules out as one image (see image_format.h): the build step "with optimisation".
// Inert rules are left out. Rules over the format's limits (more than 65535 domains) too.
std::vector<std::byte> write_image(std::span<const NetworkRule> rules);

}  // namespace qovi::filter

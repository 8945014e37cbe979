#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "filter/network_rule.h"

namespace qovi::filter {

// Lays the rules out as one image (see image_format.h): the build step "with optimisation".
// Inert rules are left out. Rules over the format's limits (more than 65535 domains) too.
// Rules in list order; regex_rules, when given, receives the rule behind each expression of the
// image, in the image's order.
std::vector<std::byte> write_image(std::vector<const NetworkRule*> rules,
                                   std::vector<const NetworkRule*>* regex_rules = nullptr);

}  // namespace qovi::filter

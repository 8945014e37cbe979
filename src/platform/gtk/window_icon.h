#pragma once
// The windows' icon, decoded once from the embedded app-icon.png.
#include <vector>

namespace qovi::platform::gtk {

// _NET_WM_ICON data: width, height, then one ARGB value per pixel; empty when the image is not
// embedded or does not decode.
const std::vector<unsigned long>& window_icon_data();

}  // namespace qovi::platform::gtk

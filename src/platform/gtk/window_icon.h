#pragma once
// The windows' icon, decoded from the embedded app-icon.png.
#include <vector>

namespace qovi::platform::gtk {

// _NET_WM_ICON data: width, height, then one ARGB value per pixel; empty when the image is not
// embedded or does not decode.
std::vector<unsigned long> load_window_icon();

}  // namespace qovi::platform::gtk

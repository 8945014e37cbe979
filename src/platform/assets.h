#pragma once
// The embedded pages, scripts and styles, compiled into the program from frontend/.
#include <optional>
#include <string_view>

namespace qovi::platform {

struct Asset {
  std::string_view bytes;
  std::string_view mime;
};

// By file name ("index.html", "main.js"); none for a name that is not embedded.
std::optional<Asset> find_asset(std::string_view name);

}  // namespace qovi::platform

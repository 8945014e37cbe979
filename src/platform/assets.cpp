/*
 * Looks an embedded file up by name and repackages the pair found, bytes first and MIME type
 * second, as an Asset.
 */
#include "platform/assets.h"

#include <optional>
#include <string_view>
#include <utility>

namespace qovi::platform {
namespace generated {
std::optional<std::pair<std::string_view, std::string_view>> embedded_file(std::string_view name);
}

std::optional<Asset> find_asset(std::string_view name) {
  auto file = generated::embedded_file(name);
  if (!file) return std::nullopt;
  return Asset{file->first, file->second};
}

}  // namespace qovi::platform

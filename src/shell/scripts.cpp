/*
 * Finds script texts by file name and fills the gate secret into the tab script.
 */
#include "shell/scripts.h"

#include <optional>
#include <string>
#include <utility>

namespace qovi {
namespace shell::generated {
std::optional<std::pair<std::string_view, std::string_view>> script_file(std::string_view name);
}

// An unknown name gives an empty text rather than an error, so a misspelt name ends up as a script
// that does nothing.
std::string_view embedded_script(std::string_view name) {
  auto file = shell::generated::script_file(name);
  return file ? file->first : std::string_view{};
}

std::string tab_context_script(std::string_view gate_secret) {
  constexpr std::string_view kPlaceholder = "@@QOVI_GATE_SECRET@@";
  std::string text(embedded_script("tab_context_script.js"));
  // Replaces the first occurrence; a text without the placeholder is returned unchanged.
  if (auto at = text.find(kPlaceholder); at != std::string::npos) {
    text.replace(at, kPlaceholder.size(), gate_secret);
  }
  return text;
}
std::string_view nav_timing_script() {
  return embedded_script("nav_timing_script.js");
}
std::string_view cache_repair_script() {
  return embedded_script("cache_repair_script.js");
}

}  // namespace qovi

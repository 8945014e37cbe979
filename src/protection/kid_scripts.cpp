/*
 * Builds JavaScript source text from embedded scripts and runtime values, leaving the evaluation
 * to the caller.
 */
#include "protection/kid_scripts.h"

#include <nlohmann/json.hpp>

#include "shell/scripts.h"

namespace qovi {

std::string youtube_restricted_script() {
  return std::string(embedded_script("youtube_restricted_script.js"));
}

std::string location_replace_script(std::string_view url) {
  // JSON quoting keeps quotes and backslashes of the address inside the string literal; invalid
  // UTF-8 becomes replacement characters instead of throwing.
  return "location.replace(" +
         nlohmann::json(std::string(url))
             .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
         ");";
}

std::string safe_search_keeper_script(const std::string& param_json,
                                      const std::string& value_json) {
  std::string_view keeper = embedded_script("safe_search_keeper_script.js");
  // Drops trailing spaces and newlines so the argument list follows the script's last character;
  // on blank text npos + 1 wraps to 0, leaving an empty view.
  keeper = keeper.substr(0, keeper.find_last_not_of(" \n") + 1);
  return std::string(keeper) + "(" + param_json + ", " + value_json + ");";
}

std::string kid_text_filter_script() {
  return std::string(embedded_script("kid_text_filter_script.js"));
}

}  // namespace qovi

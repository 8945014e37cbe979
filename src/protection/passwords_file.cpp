/*
 * Keeps a JSON array on disk and offers helpers for its elements. The list is read whole, changed
 * in memory by the caller and written back whole through an atomic file write.
 */
#include "protection/passwords_file.h"

#include <algorithm>
#include <iterator>

#include "app/app.h"
#include "app/data_folder.h"
#include "app/file_io.h"

namespace qovi {

namespace {

bool has_id(const nlohmann::json& element, const std::string& id) {
  if (!element.is_object()) return false;
  auto it = element.find("id");
  // The type test must come before get_ref, which throws on a value that is not a string.
  return it != element.end() && it->is_string() && it->get_ref<const std::string&>() == id;
}

}  // namespace

Result<std::filesystem::path> passwords_path(const App& app) {
  return data_file_path(app, "passwords.json");
}

nlohmann::json read_passwords(const App& app) {
  auto path = passwords_path(app);
  if (!path) return nlohmann::json::array();
  auto text = read_text_file(*path);
  if (!text) return nlohmann::json::array();
  // With exceptions off, malformed text gives a discarded value, which the array test below turns
  // into an empty list.
  nlohmann::json parsed = nlohmann::json::parse(*text, nullptr, false);
  if (!parsed.is_array()) return nlohmann::json::array();
  return parsed;
}

std::string index_text(const nlohmann::json& list) {
  try {
    // dump throws on strings that are not valid UTF-8.
    return list.dump();
  } catch (const nlohmann::json::exception&) {
    return "[]";
  }
}

Status write_passwords(const App& app, const nlohmann::json& list) {
  auto path = passwords_path(app);
  if (!path) return error(path.error());
  return write_file_atomic(*path, index_text(list));
}

bool has_entry_id(const nlohmann::json& list, const std::string& id) {
  return std::any_of(list.begin(), list.end(),
                     [&](const nlohmann::json& e) { return has_id(e, id); });
}

void remove_entry_id(nlohmann::json& list, const std::string& id) {
  // Rebuilding the array keeps the order and drops every element with the id, not just the first.
  nlohmann::json kept = nlohmann::json::array();
  std::copy_if(list.begin(), list.end(), std::back_inserter(kept),
               [&](const nlohmann::json& e) { return !has_id(e, id); });
  list = std::move(kept);
}

}  // namespace qovi

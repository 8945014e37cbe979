#pragma once
// The vault's index, passwords.json: an array of {id, origin, username} kept in insertion order.
// Elements are generic values: one that is not a login is kept and written back as it was.
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/result.h"

namespace qovi {

class App;

Result<std::filesystem::path> passwords_path(const App& app);
// Never fails: a missing, unreadable or malformed file reads as an empty list.
nlohmann::json read_passwords(const App& app);
Status write_passwords(const App& app, const nlohmann::json& list);
bool has_entry_id(const nlohmann::json& list, const std::string& id);
void remove_entry_id(nlohmann::json& list, const std::string& id);
// Compact, object members in sorted order; "[]" when the list cannot be written out.
std::string index_text(const nlohmann::json& list);

}  // namespace qovi

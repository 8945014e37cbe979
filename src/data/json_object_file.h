#pragma once
// Data files that hold one JSON object: read with every failure giving an empty object, written
// compactly with sorted keys.
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/command_table.h"
#include "platform/result.h"

namespace qovi {

// The file's object; an unreadable file or a text that is not a JSON object gives {}.
nlohmann::json read_json_object(const std::filesystem::path& path);
// Compact, keys in byte order; text that is not UTF-8 is replaced, never thrown on.
std::string compact_json(const nlohmann::json& value);
Status write_json_file(const std::filesystem::path& path, const nlohmann::json& value);
// A loader's reply: the file's text unchanged, `missing` when it cannot be read, the path's error.
Reply file_text_reply(const Result<std::filesystem::path>& path, std::string_view missing = "{}");

}  // namespace qovi

#pragma once
// Reading and writing data files. Writes go whole through a temporary file and a rename, so a
// crash or a full disk never leaves a truncated file.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace qovi {

// The whole file, or none when it cannot be read.
std::optional<std::string> read_text_file(const std::filesystem::path& path);
// The same, and none when the bytes are not well-formed UTF-8.
std::optional<std::string> read_utf8_file(const std::filesystem::path& path);
bool is_utf8(std::string_view bytes);
// Replaces the file with text; the error is the system's own text.
Status write_file_atomic(const std::filesystem::path& path, std::string_view text);

}  // namespace qovi

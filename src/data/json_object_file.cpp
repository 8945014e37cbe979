#include "data/json_object_file.h"

#include "app/file_io.h"

namespace qovi {

using nlohmann::json;

json read_json_object(const std::filesystem::path& path) {
  std::optional<std::string> text = read_text_file(path);
  if (!text) return json::object();
  json value = json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded() || !value.is_object()) return json::object();
  return value;
}

std::string compact_json(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

Status write_json_file(const std::filesystem::path& path, const json& value) {
  return write_file_atomic(path, compact_json(value));
}

Reply file_text_reply(const Result<std::filesystem::path>& path, std::string_view missing) {
  if (!path) return Error{path.error()};
  std::optional<std::string> text = read_text_file(*path);
  return json(text ? *std::move(text) : std::string(missing));
}

}  // namespace qovi

#include "data/history.h"

#include "app/app.h"
#include "app/clock.h"
#include "app/command_table.h"
#include "app/data_folder.h"
#include "app/file_io.h"
#include "data/json_object_file.h"
#include "url/percent_encode.h"

namespace qovi {
namespace {

using nlohmann::json;

// Nesting past this is no history the pages wrote, and the serialiser's recursion would not
// survive it.
constexpr size_t kMaxNesting = 1000;

bool nested_too_deep(std::string_view text) {
  size_t depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxNesting) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

// Bad bytes in one address must not cost the other visits.
json parse_list(const std::optional<std::string>& stored) {
  json list = json::parse(url::utf8_replace_invalid(stored.value_or("[]")), nullptr, false);
  return list.is_array() ? list : json::array();
}

bool repeats_last(const json& list, std::string_view url) {
  if (list.empty()) return false;
  const json& last = list.back();
  if (!last.is_object()) return false;
  auto it = last.find("url");
  return it != last.end() && it->is_string() && it->get_ref<const std::string&>() == url;
}

Reply load_history(CallContext& ctx, const Args&) {
  auto path = history_path(ctx.app);
  if (!path) return Error{path.error()};
  return json(read_utf8_file(*path).value_or("[]"));
}

Reply clear_history(CallContext& ctx, const Args&) {
  auto path = history_path(ctx.app);
  if (!path) return Error{path.error()};
  return done_or_error(write_file_atomic(*path, "[]"));
}

Reply history_add(CallContext& ctx, const Args& args) {
  auto path = history_path(ctx.app);
  if (!path) return Error{path.error()};
  std::optional<std::string> stored = read_text_file(*path);
  if (stored && nested_too_deep(*stored)) {
    return error("historique illisible (imbrication trop profonde), laissé tel quel");
  }
  auto text = append_visit(stored, args.text("url"), now_ms(ctx.app));
  if (!text) return json(nullptr);
  return done_or_error(write_file_atomic(*path, *text));
}

}  // namespace

std::optional<std::string> append_visit(const std::optional<std::string>& stored,
                                        std::string_view url, uint64_t ts) {
  json list = parse_list(stored);
  if (repeats_last(list, url)) return std::nullopt;
  list.push_back({{"ts", ts}, {"url", url}});
  if (list.size() > kMaxHistory) {
    list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() - kMaxHistory));
  }
  // The new address may hold bytes that are not UTF-8; replaced rather than thrown on.
  return compact_json(list);
}

Result<std::filesystem::path> history_path(const App& app) {
  return data_file_path(app, "history.json");
}

void register_history_commands(CommandTable& t) {
  t.main("load_history", {}, refuse_tabs, load_history);
  t.main("clear_history", {}, refuse_tabs, clear_history);
  // Open to any caller, as the table has it; the pages that show visits link http(s) only.
  t.main("history_add", {arg::text("url")}, any_caller, history_add);
}

}  // namespace qovi

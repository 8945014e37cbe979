#include "data/usage.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "app/command_table.h"
#include "app/data_folder.h"
#include "app/file_io.h"
#include "data/json_object_file.h"

namespace qovi {
namespace {

using nlohmann::json;

// A stored value that is not a non-negative integer counts as nothing.
uint64_t stored_ms(const json& value) {
  if (value.is_number_unsigned()) return value.get<uint64_t>();
  if (value.is_number_integer() && value.get<int64_t>() >= 0) return value.get<uint64_t>();
  return 0;
}

uint64_t saturating_add(uint64_t a, uint64_t b) {
  return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max()
                                                      : a + b;
}

void add_deltas(json& day, const std::map<std::string, uint64_t>& deltas) {
  for (const auto& [host, ms] : deltas) {
    if (host.empty() || ms == 0) continue;
    uint64_t before = day.contains(host) ? stored_ms(day[host]) : 0;
    day[host] = saturating_add(before, ms);
  }
}

// The object's keys are kept sorted, so the first ones are the smallest.
void keep_last_days(json& usage) {
  while (usage.size() > kUsageMaxDays) usage.erase(usage.begin());
}

Reply load_usage(CallContext& ctx, const Args&) {
  return file_text_reply(usage_path(ctx.app));
}

Reply usage_add_command(CallContext& ctx, const Args& args) {
  const std::string& day = args.text("day");
  const auto& deltas = args.unsigned_map("deltas");
  if (day.empty() || deltas.empty()) return json(nullptr);
  auto path = usage_path(ctx.app);
  if (!path) return Error{path.error()};
  return done_or_error(usage_add(*path, day, deltas));
}

Reply usage_reset_command(CallContext& ctx, const Args& args) {
  auto days = args.text_list_or_null("days");
  if (days && days->empty()) return json(nullptr);
  auto path = usage_path(ctx.app);
  if (!path) return Error{path.error()};
  return done_or_error(usage_reset(*path, days));
}

}  // namespace

Result<std::filesystem::path> usage_path(const App& app) {
  return data_file_path(app, "usage.json");
}

Status usage_add(const std::filesystem::path& file, const std::string& day,
                 const std::map<std::string, uint64_t>& deltas) {
  if (day.empty() || deltas.empty()) return {};
  json usage = read_json_object(file);
  if (!usage.contains(day)) usage[day] = json::object();
  if (usage[day].is_object()) add_deltas(usage[day], deltas);
  keep_last_days(usage);
  return write_json_file(file, usage);
}

Status usage_reset(const std::filesystem::path& file,
                   const std::optional<std::vector<std::string>>& days) {
  if (!days) return write_file_atomic(file, "{}");
  if (days->empty()) return {};
  json usage = read_json_object(file);
  for (const std::string& day : *days) usage.erase(day);
  return write_json_file(file, usage);
}

void register_usage_commands(CommandTable& t) {
  t.main("load_usage", {}, refuse_tabs, load_usage);
  t.main("usage_add", {arg::text("day"), arg::unsigned_map("deltas")}, refuse_tabs,
         usage_add_command);
  t.main("usage_reset", {arg::text_list_or_null("days")}, refuse_tabs, usage_reset_command);
}

}  // namespace qovi

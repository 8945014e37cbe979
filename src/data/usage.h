#pragma once
// Screen time: milliseconds per local day and site host, kept in usage.json.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace qovi {

class App;
class CommandTable;

// Day keys kept by usage_add; the smallest keys (the oldest dates) go first.
inline constexpr size_t kUsageMaxDays = 95;

Result<std::filesystem::path> usage_path(const App& app);
// Adds each non-zero delta of a non-empty host to the day, creating the day when missing.
Status usage_add(const std::filesystem::path& file, const std::string& day,
                 const std::map<std::string, uint64_t>& deltas);
// No days: the whole journal is erased; an empty list changes nothing.
Status usage_reset(const std::filesystem::path& file,
                   const std::optional<std::vector<std::string>>& days);

void register_usage_commands(CommandTable& table);

}  // namespace qovi

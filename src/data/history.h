#pragma once
// history.json: the visited addresses, oldest first, at most kMaxHistory.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace qovi {

class App;
class CommandTable;

inline constexpr size_t kMaxHistory = 2000;

// The stored text with one more visit, or none when it repeats the last one. Text that is no
// JSON array starts a new one.
std::optional<std::string> append_visit(const std::optional<std::string>& stored,
                                        std::string_view url, uint64_t ts);

Result<std::filesystem::path> history_path(const App& app);
void register_history_commands(CommandTable& table);

}  // namespace qovi

#pragma once
// The ad-blocking switch, kept across runs in adblock.json.
#include <atomic>
#include <filesystem>

#include "platform/result.h"

namespace qovi {

class App;

struct AdblockFlag {
  std::atomic<bool> on{true};
};

// adblock.json in the data folder (created when missing).
Result<std::filesystem::path> adblock_flag_path(const App& app);
// On unless the file's trimmed text is exactly "false"; any failure leaves it on.
bool read_adblock_flag(const App& app);
// Stores the switch first, then the file; the flag stays changed when the write fails.
Status set_adblock_flag(App& app, AdblockFlag& flag, bool on);

}  // namespace qovi

/*
 * Keeps the list of running downloads behind one mutex, so that different threads can add, update,
 * list and remove entries. Entries are matched by the engine's key, while the JSON form carries
 * the separate id. Readers get copies, never references into the list.
 */
#include "data/dl_state.h"

#include <algorithm>
#include <iterator>
#include <thread>

namespace qovi {

nlohmann::json download_entry_json(const DlEntry& e) {
  return {{"id", e.id},
          {"name", e.name},
          {"received", e.received},
          {"start", e.start},
          {"total", e.total ? nlohmann::json(*e.total) : nlohmann::json(nullptr)}};
}

// The thread is detached and nothing joins it, so whatever the job uses must live until it ends.
DlState::DlState()
    : start_reporter_([](std::function<void()> job) { std::thread(std::move(job)).detach(); }) {}

void DlState::add(DlEntry entry) {
  std::lock_guard lock(mutex_);
  active_.push_back(std::move(entry));
}

// Erasing keeps the order of the rest. A second call with the same key finds nothing.
std::optional<DlEntry> DlState::remove(uint64_t key) {
  std::lock_guard lock(mutex_);
  auto it =
      std::find_if(active_.begin(), active_.end(), [&](const DlEntry& e) { return e.key == key; });
  if (it == active_.end()) return std::nullopt;
  DlEntry entry = std::move(*it);
  active_.erase(it);
  return entry;
}

// An unknown key changes nothing, so progress reported after removal is harmless.
void DlState::set_received(uint64_t key, uint64_t received) {
  std::lock_guard lock(mutex_);
  for (DlEntry& e : active_) {
    if (e.key == key) e.received = received;
  }
}

nlohmann::json DlState::snapshot() const {
  nlohmann::json out = nlohmann::json::array();
  std::lock_guard lock(mutex_);
  std::transform(active_.begin(), active_.end(), std::back_inserter(out), download_entry_json);
  return out;
}

bool DlState::empty() const {
  std::lock_guard lock(mutex_);
  return active_.empty();
}

std::vector<std::filesystem::path> DlState::paths() const {
  std::vector<std::filesystem::path> out;
  std::lock_guard lock(mutex_);
  std::transform(active_.begin(), active_.end(), std::back_inserter(out),
                 [](const DlEntry& e) { return e.path; });
  return out;
}

}  // namespace qovi

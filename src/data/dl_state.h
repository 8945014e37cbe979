#pragma once
// The downloads in progress of this run, shared by the download hook, the progress reporter and
// the commands. Nothing of it is saved.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qovi {

struct DlEntry {
  std::optional<uint64_t> total;  // nothing fills it
  std::string url;
  std::filesystem::path path;
  std::string name;
  std::string tab;  // content-{win}-{id}
  uint64_t id = 0;
  uint64_t start = 0;  // ms since the epoch
  // The engine's name of the download, which its end carries.
  uint64_t key = 0;
  // Counted from the engine: the file being written carries another name until the end.
  uint64_t received = 0;
};

// {"id","name","received","start","total"}
nlohmann::json download_entry_json(const DlEntry& entry);

class DlState {
 public:
  // Runs the progress reporter's job on a thread of its own.
  using ReporterStart = std::function<void(std::function<void()> job)>;

  DlState();
  explicit DlState(ReporterStart start_reporter) : start_reporter_(std::move(start_reporter)) {}

  uint64_t take_id() { return next_id_.fetch_add(1); }
  void add(DlEntry entry);
  // Takes the entry of the engine's download off the list.
  std::optional<DlEntry> remove(uint64_t key);
  void set_received(uint64_t key, uint64_t received);
  // The entries as ActiveDownload objects, in the order they started.
  nlohmann::json snapshot() const;
  bool empty() const;
  // Where the running downloads will land: these names are taken.
  std::vector<std::filesystem::path> paths() const;

  // The reporter flag: claim answers whether one was already running.
  bool claim_reporter() { return progress_running_.exchange(true); }
  void release_reporter() { progress_running_.store(false); }
  bool reporter_running() const { return progress_running_.load(); }
  void start_reporter(std::function<void()> job) const { start_reporter_(std::move(job)); }

 private:
  mutable std::mutex mutex_;
  std::vector<DlEntry> active_;
  std::atomic<uint64_t> next_id_{1};
  std::atomic<bool> progress_running_{false};
  ReporterStart start_reporter_;
};

}  // namespace qovi

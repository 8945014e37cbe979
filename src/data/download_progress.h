#pragma once
// The progress reporter: while downloads run, their list goes to every page every 400 ms.
#include <chrono>
#include <functional>
#include <memory>

#include <nlohmann/json.hpp>

#include "data/dl_state.h"

namespace qovi {

using ProgressEmit = std::function<void(const nlohmann::json& snapshot)>;

inline constexpr std::chrono::milliseconds kProgressPeriod{400};

// Rounds until the list is empty. At most one runs, and a download never lacks one: an entry
// added before the flag is cleared is seen by the re-check, one added after starts a new loop.
void download_progress_loop(DlState& state, const ProgressEmit& emit,
                            std::chrono::milliseconds period);
// Starts the loop unless one runs; the thread holds the state and the emitter.
void start_progress_thread(const std::shared_ptr<DlState>& state, ProgressEmit emit,
                           std::chrono::milliseconds period = kProgressPeriod);

}  // namespace qovi

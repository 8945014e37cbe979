#include "data/download_progress.h"

#include <system_error>
#include <thread>
#include <utility>

namespace qovi {

void download_progress_loop(DlState& state, const ProgressEmit& emit,
                            std::chrono::milliseconds period) {
  for (;;) {
    emit(state.snapshot());
    if (!state.empty()) {
      std::this_thread::sleep_for(period);
      continue;
    }
    state.release_reporter();
    if (state.empty()) return;
    // An entry came meanwhile: go on, unless a new reporter has already taken over.
    if (state.claim_reporter()) return;
  }
}

void start_progress_thread(const std::shared_ptr<DlState>& state, ProgressEmit emit,
                           std::chrono::milliseconds period) {
  if (state->claim_reporter()) return;
  try {
    state->start_reporter(
        [state, emit = std::move(emit), period] { download_progress_loop(*state, emit, period); });
  } catch (const std::system_error&) {
    // No thread: the next download tries again.
    state->release_reporter();
  }
}

}  // namespace qovi

#pragma once
// The red alert window: borderless, kept above the others, one per process.
namespace qovi {

class App;

inline constexpr const char* kAlertLabel = "attnalert";

// Shows and focuses the window when it exists, else builds it; main thread only. Failures are
// dropped.
void open_attention_alert(App& app);

}  // namespace qovi

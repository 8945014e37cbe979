#pragma once
// The wall clock as the modules keep their times and stamp their records: unsigned milliseconds
// since the epoch.
#include <cstdint>

namespace qovi {

class App;

// Milliseconds since the epoch, 0 for a clock before it.
uint64_t now_ms(const App& app);

}  // namespace qovi

#pragma once
// The time stamped on data records: the clock in milliseconds, a clock before 1970 as 0.
#include <cstdint>

namespace qovi {

class App;

uint64_t clock_ms(const App& app);

}  // namespace qovi

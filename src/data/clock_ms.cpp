/*
 * Reads the app's clock, clamping negatives before the unsigned cast.
 */
#include "data/clock_ms.h"

#include "app/app.h"

namespace qovi {

uint64_t clock_ms(const App& app) {
  int64_t now = app.os().now_ms();
  return now > 0 ? static_cast<uint64_t>(now) : 0;
}

}  // namespace qovi

/*
 * Reads the platform clock, giving 0 for negative times, which the cast would otherwise wrap to
 * huge values.
 */
#include "app/clock.h"

#include "app/app.h"

namespace qovi {

uint64_t now_ms(const App& app) {
  const int64_t now = app.os().now_ms();
  return now > 0 ? static_cast<uint64_t>(now) : 0;
}

}  // namespace qovi

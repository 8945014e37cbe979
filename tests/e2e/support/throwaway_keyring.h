#pragma once
// Programs that write to the Secret Service run only against the throwaway keyring of
// scripts/e2e-session, never against the keyring of the desktop they were started from.
#include <cstdio>
#include <cstdlib>

namespace qovi::e2e {

inline bool in_throwaway_keyring() {
  if (std::getenv("QOVI_E2E_KEYRING")) return true;
  std::fputs("this program writes to the keyring: run it through scripts/e2e-session\n", stderr);
  return false;
}

}  // namespace qovi::e2e

/*
 * Keeps the vault open for as long as the clock is below one atomic deadline, so a deadline of 0
 * is locked at any time. unlock_vault sets it once the verifier agrees, touch_vault_unlock extends
 * it while it still lies ahead, and lock_vault clears it. Missing state reads as locked.
 */
#include "protection/vault_unlock.h"

#include "app/app.h"
#include "protection/vault_state.h"

namespace qovi {

uint64_t vault_now(App& app) {
  int64_t now = app.os().now_ms();
  return now < 0 ? 0 : static_cast<uint64_t>(now);
}

bool vault_unlocked(App& app) {
  VaultState* state = vault_state(app);
  return state && vault_now(app) < state->unlocked_until.load(std::memory_order_relaxed);
}

Status touch_vault_unlock(App& app) {
  uint64_t now = vault_now(app);
  VaultState* state = vault_state(app);
  // The deadline itself is already too late: with 300000 the vault is open at 299999 and refused
  // at 300000.
  if (!state || now >= state->unlocked_until.load(std::memory_order_relaxed)) {
    return error(kLockedText);
  }
  state->unlocked_until.store(now + kUnlockSpanMs, std::memory_order_relaxed);
  return {};
}

void lock_vault(App& app) {
  if (VaultState* state = vault_state(app))
    state->unlocked_until.store(0, std::memory_order_relaxed);
}

bool verify_user(const UserVerifier& verifier, const std::string& prompt) {
  if (!verifier.availability) return false;
  std::optional<VerifierAvailability> availability = verifier.availability();
  if (!availability) return false;
  switch (*availability) {
    // In these three states there is no device to prompt with, so the vault opens on request; a
    // busy device refuses instead.
    case VerifierAvailability::DeviceNotPresent:
    case VerifierAvailability::NotConfiguredForUser:
    case VerifierAvailability::DisabledByPolicy:
      return true;
    case VerifierAvailability::DeviceBusy:
      return false;
    case VerifierAvailability::Available:
      return verifier.verify && verifier.verify(prompt);
  }
  // Reached only by a value outside the enumeration, which counts as a refusal.
  return false;
}

bool unlock_vault(App& app) {
  VaultState* state = vault_state(app);
  if (!state || !verify_user(state->verifier, kUnlockPrompt)) return false;
  // The clock is read after the prompt has returned, so the time spent answering does not shorten
  // the span.
  state->unlocked_until.store(vault_now(app) + kUnlockSpanMs, std::memory_order_relaxed);
  return true;
}

void on_vault_window_event(App& app, platform::WindowEvent event) {
  if (event == platform::WindowEvent::Destroyed) lock_vault(app);
}

}  // namespace qovi

#pragma once
// The unlock deadline: 5 minutes after the last checked vault command.
#include <cstdint>
#include <string>

#include "platform/result.h"
#include "platform/windows.h"

namespace qovi {

class App;
struct UserVerifier;

inline constexpr uint64_t kUnlockSpanMs = 300'000;
inline constexpr const char* kLockedText = "verrouillé";
inline constexpr const char* kUnlockPrompt = "Déverrouiller le coffre-fort de QOVI Browser";

// The clock in milliseconds, 0 when it reads before the epoch.
uint64_t vault_now(App& app);
bool vault_unlocked(App& app);
// Moves the deadline to 5 minutes from now when the vault is open, else "verrouillé".
Status touch_vault_unlock(App& app);
void lock_vault(App& app);
// Asks the verifier (blocking); opens the vault for 5 minutes when it says yes.
bool unlock_vault(App& app);
bool verify_user(const UserVerifier& verifier, const std::string& prompt);
// Closing the vault window locks it.
void on_vault_window_event(App& app, platform::WindowEvent event);

}  // namespace qovi

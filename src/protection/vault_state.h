#pragma once
// The vault's run-time state: the unlock deadline, the user verifier and the save offers.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace qovi {

class App;

// What the system says of its user-verification device.
enum class VerifierAvailability {
  Available,
  DeviceNotPresent,
  NotConfiguredForUser,
  DisabledByPolicy,
  DeviceBusy,
};

struct UserVerifier {
  // None when the system cannot be asked.
  std::function<std::optional<VerifierAvailability>()> availability;
  // Prompts the user; true when verified.
  std::function<bool(const std::string& prompt)> verify;
};

// Linux has no user-verification service the vault could ask: it reports no device, so the
// vault unlocks on request.
UserVerifier system_user_verifier();

// A submitted login the chrome of one browser window offers to save.
struct SaveOffer {
  std::string origin;
  std::string username;
  std::string password;
};

// One pending offer per browser window, by its chrome's label: a window's bar saves what it showed.
class SaveOffers {
 public:
  void put(const std::string& chrome, SaveOffer offer);
  std::optional<SaveOffer> take(const std::string& chrome);

 private:
  std::mutex mutex_;
  std::map<std::string, SaveOffer> offers_;
};

// The login last picked in each tab, kept for 5 minutes across the pages of its origin, so a
// login that spans two pages fills its second page without a new pick.
struct TabPick {
  std::string id;
  std::string origin_key;
  uint64_t at_ms = 0;
};

class TabPicks {
 public:
  void put(const std::string& tab, TabPick pick);
  // The id picked in the tab for this origin less than 5 minutes before now.
  std::optional<std::string> recent(const std::string& tab, const std::string& origin_key,
                                    uint64_t now_ms);

 private:
  std::mutex mutex_;
  std::map<std::string, TabPick> picks_;
};

struct VaultState {
  // Milliseconds since the Unix epoch; 0 is locked. Relaxed: a load then a store, by design.
  std::atomic<uint64_t> unlocked_until{0};
  UserVerifier verifier = system_user_verifier();
  SaveOffers offers;
  TabPicks picks;
};

// The registered state; none before setup, when the vault reads as locked.
VaultState* vault_state(App& app);

}  // namespace qovi

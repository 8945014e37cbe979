#include "protection/vault_state.h"

#include "app/app.h"

namespace qovi {

UserVerifier system_user_verifier() {
  return {[] { return std::optional(VerifierAvailability::DeviceNotPresent); },
          [](const std::string&) { return false; }};
}

void SaveOffers::put(const std::string& chrome, SaveOffer offer) {
  std::lock_guard lock(mutex_);
  offers_[chrome] = std::move(offer);
}

std::optional<SaveOffer> SaveOffers::take(const std::string& chrome) {
  std::lock_guard lock(mutex_);
  auto it = offers_.find(chrome);
  if (it == offers_.end()) return std::nullopt;
  SaveOffer offer = std::move(it->second);
  offers_.erase(it);
  return offer;
}

VaultState* vault_state(App& app) {
  return app.state().get<VaultState>().get();
}

}  // namespace qovi

/*
 * Keeps pending save offers by chrome and recent picks by tab, each map under its own mutex. A put
 * replaces the earlier value for the same key. Taking an offer removes it, while a pick can be
 * read again until it expires or is replaced.
 */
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

void TabPicks::put(const std::string& tab, TabPick pick) {
  std::lock_guard lock(mutex_);
  picks_[tab] = std::move(pick);
}

std::optional<std::string> TabPicks::recent(const std::string& tab, const std::string& origin_key,
                                            uint64_t now_ms) {
  constexpr uint64_t kPickLifeMs = 300'000;
  std::lock_guard lock(mutex_);
  auto it = picks_.find(tab);
  if (it == picks_.end() || it->second.origin_key != origin_key) return std::nullopt;
  // The first test guards the unsigned subtraction, which would wrap if the clock had been set
  // back. A pick made at 1000 still counts at 300999 and no longer at 301000.
  if (now_ms < it->second.at_ms || now_ms - it->second.at_ms >= kPickLifeMs) return std::nullopt;
  return it->second.id;
}

VaultState* vault_state(App& app) {
  return app.state().get<VaultState>().get();
}

}  // namespace qovi

#include "protection/vault_state.h"

#include "app/app.h"

namespace qovi {

UserVerifier system_user_verifier() {
  return {[] { return std::optional(VerifierAvailability::DeviceNotPresent); },
          [](const std::string&) { return false; }};
}

VaultState* vault_state(App& app) {
  return app.state().get<VaultState>().get();
}

}  // namespace qovi

#pragma once
// The vault's secrets in the platform's credential store, with the size limits and error texts
// the vault page and the save offers show.
#include <string>

#include "platform/credentials.h"
#include "platform/result.h"

namespace qovi {

// The limit text for an account or a password the store would not keep; none when both fit.
Status check_secret_limits(const std::string& account, const std::string& password);
// Checks the limits, then stores; a secret replaces the account's earlier one.
Status store_secret(platform::Credentials& store, const std::string& account,
                    const std::string& password);
Result<std::string> read_secret(const platform::Credentials& store, const std::string& account);
// Failures are dropped: a stale secret left behind harms nothing the user sees.
void delete_secret(platform::Credentials& store, const std::string& account);

}  // namespace qovi

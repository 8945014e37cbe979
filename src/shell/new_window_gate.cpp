/*
 * Lets a window request through on a user gesture, or else on a frame name that carries the tab's
 * secret. It also makes that secret and picks the address to open.
 */
#include "shell/new_window_gate.h"

#include <algorithm>
#include <random>

namespace qovi {

std::string new_gate_secret() {
  std::random_device source;
  std::uniform_int_distribution<int> nibble(0, 15);
  std::string out(32, '0');
  for (char& c : out) c = "0123456789abcdef"[nibble(source)];
  return out;
}

// The context script names its windows "{secret}-{count}"; a page cannot guess the secret.
bool opened_by_gate(const platform::NewWindowRequest& request, std::string_view secret) {
  if (request.user_gesture) return true;
  std::string_view name = request.frame_name;
  // An empty secret must be refused, since every name starts with the empty string.
  if (secret.empty() || !name.starts_with(secret)) return false;
  name.remove_prefix(secret.size());
  // With the secret "ab", "ab-12" passes while "ab-" and "ab12" fail.
  if (name.size() < 2 || name.front() != '-') return false;
  name.remove_prefix(1);
  return std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string new_window_address(const platform::NewWindowRequest& request) {
  return request.url.empty() ? std::string("about:blank") : request.url;
}

}  // namespace qovi

#pragma once
// Sentinel hosts: injected scripts report by sending a hidden frame to a reserved .invalid host;
// such a navigation is a message, never a page load.
#include <optional>
#include <string>
#include <variant>

#include "url/url.h"

namespace qovi {

inline constexpr const char* kSignalHost = "qovi-signal.invalid";
inline constexpr const char* kSaveHost = "qovi-save.invalid";

namespace sentinel {
struct Signal {
  bool autoplay = false;
  bool infinite = false;
};
struct Save {
  std::string origin, username, password;
};
}  // namespace sentinel

using Sentinel = std::variant<sentinel::Signal, sentinel::Save>;

// The message a navigation carries, or none when its host is no sentinel host.
std::optional<Sentinel> read_sentinel(const url::Url& target);

}  // namespace qovi

#pragma once
// The signal sentinel: the impact detector reports by sending a hidden frame to a reserved .invalid
// host; such a navigation is a message, never a page load.
#include <optional>

#include "url/url.h"

namespace qovi {

inline constexpr const char* kSignalHost = "qovi-signal.invalid";

namespace sentinel {
struct Signal {
  bool autoplay = false;
  bool infinite = false;
};
}  // namespace sentinel

// The signal a navigation carries, or none when its host is not the sentinel host.
std::optional<sentinel::Signal> read_sentinel(const url::Url& target);

}  // namespace qovi

#pragma once
// Events to own pages. Emitting never blocks and is safe from any thread.
#include <string>

#include <nlohmann/json.hpp>

namespace qovi::platform {

class Events {
 public:
  virtual ~Events() = default;

  // To the web view with this label, when it shows an own page that may listen.
  virtual void emit_to(const std::string& label, const std::string& event,
                       const nlohmann::json& payload) = 0;
  // To every web view showing an own page that may listen; never to a tab.
  virtual void emit_all(const std::string& event, const nlohmann::json& payload) = 0;
};

}  // namespace qovi::platform

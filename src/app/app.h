/*
 * Gathers what commands and hooks need: the platform's services, the configuration and the shared
 * state registry. The accessors hand out references into this one object, so they stay valid only
 * as long as it lives.
 */
#pragma once
// The application handle that commands and hooks receive.
#include <utility>

#include "app/app_config.h"
#include "app/state_registry.h"
#include "platform/platform.h"

namespace qovi {

class App {
 public:
  App(const platform::Platform& platform, AppConfig config)
      : platform_(platform), config_(std::move(config)) {}
  // Spawned commands keep a reference to this object, so there is one and it stays put.
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  platform::Runtime& runtime() { return platform_.runtime; }
  platform::Windows& windows() { return platform_.windows; }
  platform::WebViews& webviews() { return platform_.webviews; }
  platform::Events& events() { return platform_.events; }
  platform::Os& os() { return platform_.os; }
  // Lets helpers that take a const App, such as now_ms, reach the system.
  const platform::Os& os() const { return platform_.os; }
  platform::Credentials& credentials() { return platform_.credentials; }
  StateRegistry& state() { return state_; }
  const AppConfig& config() const { return config_; }

 private:
  platform::Platform platform_;
  AppConfig config_;
  StateRegistry state_;
};

}  // namespace qovi

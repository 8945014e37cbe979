#pragma once
// A host on the fake back end with a throw-away data folder.
#include <filesystem>
#include <memory>

#include "app/app.h"
#include "app/command_table.h"
#include "platform/fake/fake_platform.h"

namespace qovi::testing {

class HostFixture {
 public:
  HostFixture();
  ~HostFixture();
  HostFixture(const HostFixture&) = delete;
  HostFixture& operator=(const HostFixture&) = delete;

  // Runs setup_app: shared state and the first browser window. The onboarding marker is
  // written first, so no welcome window joins it.
  void start();
  // The same on a fresh data folder: a first run.
  void start_first_run();
  // Invokes a command as a page with this label would and runs queued tasks.
  platform::fake::FakeReply invoke(const std::string& caller, const std::string& name,
                                   nlohmann::json args = nlohmann::json::object());

  platform::fake::FakePlatform fake;
  std::filesystem::path data_dir;
  App app;
  CommandTable table;
};

}  // namespace qovi::testing

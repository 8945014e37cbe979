/*
 * Builds a whole app on fake platform services, around a temporary folder that lives as long as
 * the fixture. The constructor connects the fake bridge to the real command dispatcher, a start
 * method then runs setup, and invoke sends a command through that bridge. What a test wants
 * start-up to find must be put in place between construction and the start call.
 */
#include "host_fixture.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include "app/command_registry.h"
#include "app/dispatcher.h"
#include "app/onboarding.h"
#include "app/setup_app.h"

namespace qovi::testing {
namespace {

std::filesystem::path make_temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qovi-unit.XXXXXX").string();
  char* made = ::mkdtemp(pattern.data());
  return made ? std::filesystem::path(made) : std::filesystem::path();
}

// Tests never reach the internet: no filter list and no kids list is fetched.
AppConfig offline_config() {
  AppConfig config = built_in_config();
  config.easylist_url.clear();
  config.easyprivacy_url.clear();
  config.kid_list_sources.clear();
  return config;
}

}  // namespace

HostFixture::HostFixture()
    : data_dir(make_temp_dir()),
      app(fake.platform(), offline_config()),
      table(build_command_table()) {
  fake.os.data_dir = data_dir / "fr.qovi.browser";
  fake.bridge.set_command_handler(
      [this](platform::Invocation inv) { return dispatch_command(app, table, std::move(inv)); });
}

HostFixture::~HostFixture() {
  std::error_code ec;
  std::filesystem::remove_all(data_dir, ec);
}

void HostFixture::start() {
  // A test that reset data_dir has nowhere to keep the marker, so setup runs without it.
  if (fake.os.data_dir) mark_onboarded(app);
  start_first_run();
}

void HostFixture::start_first_run() {
  auto setup = setup_app(app);
  ASSERT_TRUE(setup.ok()) << setup.error();
}

platform::fake::FakeReply HostFixture::invoke(const std::string& caller, const std::string& name,
                                              nlohmann::json args) {
  auto reply = fake.bridge.invoke(caller, name, std::move(args));
  // The reply is read after the drain, so a command may answer from a queued task.
  fake.runtime.drain();
  return *reply;
}

}  // namespace qovi::testing

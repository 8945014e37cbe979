// The sampling loop on its own thread while the pages call the attention commands: built with
// -DQOVI_SANITIZE=thread, ThreadSanitizer checks the locking; any build checks what survives.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "app/app.h"
#include "app/app_config.h"
#include "app/command_registry.h"
#include "app/dispatcher.h"
#include "app/file_io.h"
#include "attention/attention_loop.h"
#include "host_fixture.h"

namespace qovi {
namespace {

using nlohmann::json;

// Events from two threads at once, as the real back end takes them.
class LockedEvents : public platform::Events {
 public:
  void emit_to(const std::string&, const std::string&, const json&) override { count(); }
  void emit_all(const std::string&, const json&) override { count(); }
  size_t emitted() const {
    std::lock_guard lock(mutex_);
    return emitted_;
  }

 private:
  void count() {
    std::lock_guard lock(mutex_);
    ++emitted_;
  }
  mutable std::mutex mutex_;
  size_t emitted_ = 0;
};

// The fake's services with the system clock.
class ClockOs : public platform::fake::FakeOs {
 public:
  int64_t now_ms() const override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  }
};

TEST(AttentionConcurrency, LoopAndCommandsTogether) {
  testing::HostFixture host;
  ClockOs os;
  os.data_dir = host.fake.os.data_dir;
  LockedEvents events;
  platform::fake::FakePlatform& f = host.fake;
  App app(platform::Platform{f.runtime, f.windows, f.webviews, events, f.bridge, os, f.credentials},
          built_in_config());
  auto state = load_attention_state(app);
  app.state().manage("AttnState", state);
  CommandTable table = build_command_table();
  f.bridge.set_command_handler(
      [&](platform::Invocation inv) { return dispatch_command(app, table, std::move(inv)); });
  platform::WindowOptions browser;
  browser.label = "qwin-0";
  ASSERT_TRUE(f.windows.create(browser));

  std::atomic<bool> stop{false};
  std::thread loop([&] {
    for (uint64_t n = 0; !stop; ++n) attention_pass(app, *state, n);
  });
  const char* commands[] = {"attention_site", "attention_state", "attention_refresh",
                            "attention_timeline", "attention_erase"};
  for (int round = 0; round < 40; ++round) {
    const char* name = commands[round % 5];
    json args = json::object();
    if (name == std::string("attention_site")) args = {{"score", round * 5}};
    auto reply = f.bridge.invoke("chrome-0", name, args);
    f.runtime.drain();
    EXPECT_TRUE(reply->done && !reply->rejected) << name << ": " << reply->error;
  }
  stop = true;
  loop.join();

  EXPECT_GT(events.emitted(), 0u);
  // The file the last save wrote reads back whole.
  save_measure(*state, os.now_ms());
  MeasureData saved = parse_measure(read_text_file(state->dir / "measure.json").value_or(""));
  EXPECT_NE(saved.since, 0);
}

}  // namespace
}  // namespace qovi

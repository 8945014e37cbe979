#include "app/run.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "app/app.h"
#include "app/command_registry.h"
#include "app/dispatcher.h"
#include "app/setup_app.h"
#include "platform/gtk/gtk_backend.h"

namespace qovi {
namespace {

constexpr int kStartFailure = 101;

int fail(const std::string& text) {
  std::fprintf(stderr, "erreur au lancement de QOVI Browser: %s\n", text.c_str());
  return kStartFailure;
}

void* build_config(void* out) {
  *static_cast<std::optional<AppConfig>*>(out) = built_in_config();
  return nullptr;
}

// The configuration is built on a thread of its own with a large stack, as a deep one may need.
std::optional<AppConfig> build_config_on_big_stack(bool& thread_failed) {
  std::optional<AppConfig> config;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u << 20);
  pthread_t thread;
  thread_failed = pthread_create(&thread, &attr, build_config, &config) != 0;
  pthread_attr_destroy(&attr);
  if (!thread_failed) pthread_join(thread, nullptr);
  return config;
}

}  // namespace

int run() {
  bool thread_failed = false;
  std::optional<AppConfig> config = build_config_on_big_stack(thread_failed);
  if (thread_failed) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack\n");
    return kStartFailure;
  }
  if (!config) {
    std::fprintf(stderr, "the generated application context failed during its creation\n");
    return kStartFailure;
  }

  auto backend = platform::gtk::GtkBackend::create({config->identifier, config->permissions});
  if (!backend) return fail(backend.error());
  App app((*backend)->platform(), *config);
  const CommandTable table = build_command_table();
  (*backend)->platform().bridge.set_command_handler(
      [&app, &table](platform::Invocation invocation) {
        return dispatch_command(app, table, std::move(invocation));
      });
  if (auto setup = setup_app(app); !setup) return fail(setup.error());
  const int status = app.runtime().run_loop();
  // Detached threads (the attention loop, list downloads, task workers) use the application to
  // the end of the process: it ends here, before anything they use is destroyed.
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace qovi

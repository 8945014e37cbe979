#include "app/dispatcher.h"

#include <cstdio>
#include <exception>
#include <new>

#include "app/app.h"
#include "app/arg_decoder.h"

namespace qovi {
namespace {

// Decoding comes first, so a refused caller with a bad argument gets the argument error.
void run_command(App& app, const Command& command, const platform::Invocation& invocation) {
  platform::Resolver& resolver = *invocation.resolver;
  auto args = decode_args(command, invocation.args);
  if (!args) return resolver.reject(args.error());
  if (command.callers == refuse_tabs && is_content_caller(invocation.caller)) {
    return resolver.reject(kRefusedText);
  }
  CallContext context{app, invocation.caller};
  Reply reply = command.body(context, *args);
  if (!reply) return resolver.reject(reply.error());
  resolver.resolve(std::move(*reply));
}

// A throw anywhere in a command ends as its error reply, never as the end of the browser. The log
// line names the command only: arguments and exception texts can hold passwords and paths.
template <class F>
void guarded(const Command& command, platform::Resolver& resolver, const F& run) noexcept {
  const char* what = nullptr;
  try {
    run();
    return;
  } catch (const std::bad_alloc&) {
    what = "mémoire épuisée";
  } catch (const std::exception&) {
    what = "exception";
  } catch (...) {
    what = "exception inconnue";
  }
  std::fprintf(stderr, "[QOVI] commande %s : %s\n", command.name.c_str(), what);
  try {
    resolver.reject(kInternalErrorText);
  } catch (...) {
    // Out of memory even for the reply: the page's promise stays open, the browser goes on.
  }
}

}  // namespace

bool dispatch_command(App& app, const CommandTable& table, platform::Invocation invocation) {
  const Command* command = table.find(invocation.name);
  if (!command) return false;
  std::shared_ptr<platform::Resolver> resolver = invocation.resolver;
  if (command->runs == Runs::Main) {
    guarded(*command, *resolver, [&] { run_command(app, *command, invocation); });
    return true;
  }
  guarded(*command, *resolver, [&] {
    app.runtime().spawn_task([&app, command, inv = std::move(invocation)] {
      guarded(*command, *inv.resolver, [&] { run_command(app, *command, inv); });
    });
  });
  return true;
}

}  // namespace qovi

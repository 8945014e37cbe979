#include "app/dispatcher.h"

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

}  // namespace

bool dispatch_command(App& app, const CommandTable& table, platform::Invocation invocation) {
  const Command* command = table.find(invocation.name);
  if (!command) return false;
  if (command->runs == Runs::Main) {
    run_command(app, *command, invocation);
  } else {
    app.runtime().spawn_task(
        [&app, command, inv = std::move(invocation)] { run_command(app, *command, inv); });
  }
  return true;
}

}  // namespace qovi

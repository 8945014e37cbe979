/*
 * Reads and changes the shared ad-blocking flag by command, and hands the tab hooks closures over
 * the same flag and the block list. A change of the switch therefore shows in the next adblock_on
 * call without the hooks being filled again.
 */
#include "protection/adblock_commands.h"

#include "app/app.h"
#include "app/command_table.h"
#include "protection/ad_hosts.h"
#include "protection/adblock_flag.h"
#include "protection/cosmetic_filter.h"

namespace qovi {
namespace {

Reply adblock_get(CallContext& ctx, const Args&) {
  auto flag = ctx.app.state().get<AdblockFlag>();
  // Without a registered flag blocking is reported as on, which is also the flag's own default.
  return nlohmann::json(!flag || flag->on.load());
}

Reply adblock_set(CallContext& ctx, const Args& args) {
  auto flag = ctx.app.state().get<AdblockFlag>();
  if (!flag) return error("blocage indisponible");
  bool on = args.boolean("enabled");
  Status stored = set_adblock_flag(ctx.app, *flag, on);
  // The web processes follow the switch even when the file could not be written.
  ctx.app.webviews().set_request_filter_on(on);
  return done_or_error(stored);
}

}  // namespace

void register_adblock_commands(CommandTable& t) {
  t.main("adblock_get", {}, any_caller, adblock_get);
  t.main("adblock_set", {arg::boolean("enabled")}, any_caller, adblock_set);
}

void add_adblock_services(App& app, HookServices& s) {
  auto flag = app.state().get<AdblockFlag>();
  auto blocklist = app.state().get<UserBlocklist>();
  // Both states must be registered first; if either is missing, none of the three hooks is set.
  if (!flag || !blocklist) return;
  s.adblock_on = [flag] { return flag->on.load(); };
  s.is_ad_host = [blocklist](const std::string& host) { return is_ad_host(host, *blocklist); };
  s.cosmetic_filter_script = cosmetic_filter_script;
}

}  // namespace qovi

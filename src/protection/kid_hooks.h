#pragma once
// Kids mode's part of the tab hooks: the host check, the load-start actions and the scripts.
namespace qovi {

class App;
struct HookServices;

void add_kid_hook_services(App& app, HookServices& services);

}  // namespace qovi

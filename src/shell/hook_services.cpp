#include "shell/hook_services.h"

#include "app/app.h"
#include "attention/impact_detector.h"
#include "data/site_meta.h"

namespace qovi {

// Kids mode, ad blocking and the vault add theirs here.
HookServices make_hook_services(App& app) {
  HookServices s;
  s.impact_detector_script = impact_detector_script;
  s.site_meta_script = site_meta_script;
  s.record_site_meta = [&app](const std::string& host, const std::string& name,
                              const std::string& icon) { record_site_meta(app, host, name, icon); };
  return s;
}

}  // namespace qovi

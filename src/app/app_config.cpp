#include "app/app_config.h"

namespace qovi {

AppConfig built_in_config() {
  AppConfig config;
  // The about window and every tab stay outside: they may invoke commands but not listen or emit.
  config.permissions.label_prefixes = {"chrome-"};
  config.permissions.labels = {"attention", "attnalert", "dis",     "dispop", "downloads",
                               "favmenu",   "favpicker", "history", "kids",   "manager",
                               "navmenu",   "passwords", "theme",   "usage",  "welcome"};
  return config;
}

}  // namespace qovi

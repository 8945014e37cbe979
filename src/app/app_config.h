#pragma once
// The application's built-in configuration.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace qovi {

inline constexpr std::string_view kAppIdentifier = "fr.qovi.browser";
inline constexpr std::string_view kProductName = "QOVI Browser";
inline constexpr std::string_view kVersion = "0.3.0";
// The built-in search engine's home page; the chrome page's HOME is the same address.
inline constexpr std::string_view kStartPage = "https://duckduckgo.com/";

struct AppConfig {
  std::string identifier{kAppIdentifier};
  std::string product_name{kProductName};
  std::string version{kVersion};
  platform::PermissionSet permissions;
  // The filter lists fetched when the cached EasyList is missing or blank; empty: not fetched.
  std::string easylist_url{"https://easylist.to/easylist/easylist.txt"};
  std::string easyprivacy_url{"https://easylist.to/easylist/easyprivacy.txt"};
  // Their download's time-outs, and extra roots it trusts beside the system's (tests shorten
  // the one and add their own authority).
  std::chrono::seconds filter_list_connect_timeout{15};
  std::chrono::seconds filter_list_read_timeout{45};
  std::string filter_list_ca_file;
  // Where the kids lists come from (porn.txt, violence.txt, gambling.txt); none: never fetched.
  std::vector<std::string> kid_list_sources{
      "https://raw.githubusercontent.com/Bon-Appetit/porn-domains/master/block.txt",
      "https://dsi.ut-capitole.fr/blacklists/download/agressif/domains",
      "https://dsi.ut-capitole.fr/blacklists/download/gambling/domains"};
};

AppConfig built_in_config();

}  // namespace qovi

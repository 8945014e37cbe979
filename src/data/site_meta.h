#pragma once
// Names and icons that sites declare about themselves, kept in sites.json per host.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace qovi {

class App;
class CommandTable;

inline constexpr size_t kSitesMaxHosts = 3000;
inline constexpr size_t kSiteNameMaxChars = 60;
inline constexpr size_t kSiteIconMaxBytes = 500;

Result<std::filesystem::path> sites_path(const App& app);
// The first `limit` code points of the text that are not control characters (below 32, 127 to
// 159). Bytes that are not UTF-8 become U+FFFD.
std::string strip_control_chars(std::string_view text, size_t limit);
// Learns a site's name and icon; silent on every failure, and writes only on a change.
void record_site_meta(const std::filesystem::path& file, const std::string& host,
                      const std::string& name, const std::string& icon);
void record_site_meta(const App& app, const std::string& host, const std::string& name,
                      const std::string& icon);
// The learner evaluated in tabs of non-private windows at every finished load.
std::string site_meta_script();

void register_site_commands(CommandTable& table);

}  // namespace qovi

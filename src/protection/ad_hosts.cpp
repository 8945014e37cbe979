/*
 * Decides whether a host is blocked by comparing its end with each entry at a label boundary. The
 * host is trimmed and lowered once, then tried against the built-in table and, if nothing there
 * matches, against the user's entries.
 */
#include "protection/ad_hosts.h"

#include <algorithm>
#include <string>

#include "protection/text_lines.h"

namespace qovi {
namespace {

constexpr std::string_view kAdHosts[] = {
    "doubleclick.net",
    "googlesyndication.com",
    "googleadservices.com",
    "google-analytics.com",
    "googletagmanager.com",
    "googletagservices.com",
    "adnxs.com",
    "criteo.com",
    "criteo.net",
    "taboola.com",
    "outbrain.com",
    "pubmatic.com",
    "rubiconproject.com",
    "openx.net",
    "casalemedia.com",
    "scorecardresearch.com",
    "quantserve.com",
    "hotjar.com",
    "moatads.com",
    "adsrvr.org",
    "smartadserver.com",
    "amazon-adsystem.com",
    "yieldmo.com",
    "mediavoice.com",
    "xiti.com",
};

bool matches(std::string_view host, std::string_view entry) {
  if (entry.empty() || !host.ends_with(entry)) return false;
  // With "criteo.com", "ads.criteo.com" matches because index 14 - 10 - 1 = 3 is a dot;
  // "notcriteo.com" has 't' at index 2 and does not.
  return host.size() == entry.size() || host[host.size() - entry.size() - 1] == '.';
}

}  // namespace

std::span<const std::string_view> ad_host_table() {
  return kAdHosts;
}

bool is_ad_host(std::string_view host, const UserBlocklist& blocklist) {
  if (host.ends_with('.')) host.remove_suffix(1);
  if (host.empty()) return false;
  // Entries are compared as they stand, so only lower-case ones can match.
  std::string lower = ascii_lower(host);
  auto hit = [&lower](std::string_view entry) { return matches(lower, entry); };
  return std::any_of(std::begin(kAdHosts), std::end(kAdHosts), hit) ||
         std::any_of(blocklist.hosts.begin(), blocklist.hosts.end(), hit);
}

}  // namespace qovi

/*
 * Works out what to do with an address about to load: nothing, switch on restricted mode, or go to
 * a rewritten address. kid_start_action parses the address and tries the video site, then the host
 * swap, then the table of engine rules; a matching rule supplies a query pair that
 * with_safe_search puts into the address. Rewriting settles, because an address already carrying
 * the pair yields no action.
 */
#include "protection/safe_search.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "protection/kid_state.h"
#include "url/form_urlencoded.h"

namespace qovi {
namespace {

bool ends_with(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

bool domain_or_sub(std::string_view h, std::string_view domain) {
  // Equality is tested first, so on the right h is longer than the domain and has a character
  // before it: '.' in "fr.bing.com", but 't' in "notbing.com", which does not match.
  return h == domain || (ends_with(h, domain) && h[h.size() - domain.size() - 1] == '.');
}

bool google_host(std::string_view h) {
  // Country domains vary, so google.fr matches by its start and images.google.fr by the inner
  // ".google.".
  return h == "google.com" || h.substr(0, 7) == "google." ||
         h.find(".google.") != std::string_view::npos;
}

// Host and path are views, so a Page must not outlive the strings behind them.
struct Page {
  std::string_view host;
  std::string_view path;
  bool has_q;
};

struct SafeSearchRule {
  std::function<bool(const Page&)> applies;
  std::string_view param;
  std::string_view value;
};

const std::vector<SafeSearchRule>& safe_search_rules() {
  static const std::vector<SafeSearchRule> rules = {
      {[](const Page& p) { return p.host == "duckduckgo.com" && p.has_q; }, "kp", "1"},
      {[](const Page& p) { return google_host(p.host) && p.path == "/search"; }, "safe", "active"},
      {[](const Page& p) {
         return domain_or_sub(p.host, "bing.com") && ends_with(p.path, "/search");
       },
       "adlt", "strict"},
      {[](const Page& p) { return domain_or_sub(p.host, "qwant.com") && p.has_q; }, "s", "2"},
      {[](const Page& p) {
         return ends_with(p.host, "search.yahoo.com") && p.path.substr(0, 7) == "/search";
       },
       "vm", "r"},
      {[](const Page& p) { return domain_or_sub(p.host, "ecosia.org") && p.has_q; }, "safesearch",
       "2"},
      {[](const Page& p) { return p.host == kBraveSafeHost && p.has_q; }, "safesearch", "strict"},
  };
  return rules;
}

url::QueryPairs query_pairs(const url::Url& url) {
  return url::form_urlencoded_parse(url.query().value_or(""));
}

bool has_name(const url::QueryPairs& pairs, std::string_view name) {
  return std::any_of(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == name; });
}

}  // namespace

std::optional<SafeSearchParam> safe_search_param(const url::Url& url) {
  if (!url.has_host()) return std::nullopt;
  const std::string h = kid_host(url.hostname());
  const Page page{h, url.pathname(), has_name(query_pairs(url), "q")};
  const auto& rules = safe_search_rules();
  auto rule =
      std::find_if(rules.begin(), rules.end(), [&](const auto& r) { return r.applies(page); });
  if (rule == rules.end()) return std::nullopt;
  return SafeSearchParam{rule->param, rule->value};
}

std::optional<SafeSearchParam> safe_search_param(std::string_view address) {
  std::optional<url::Url> url = url::parse(address);
  return url ? safe_search_param(*url) : std::nullopt;
}

std::optional<std::string> with_safe_search(const url::Url& url, const SafeSearchParam& param) {
  url::QueryPairs pairs = query_pairs(url);
  if (std::find(pairs.begin(), pairs.end(), param) != pairs.end()) return std::nullopt;
  // Dropping other values of the name leaves the engine a single setting: q=a&safe=off becomes
  // q=a&safe=active.
  std::erase_if(pairs, [&](const auto& p) { return p.first == param.first; });
  pairs.push_back(param);
  const std::string href = url.href();
  // Length of the query and fragment with their separators: for "?q=a#b" it is 4 + 2 = 6
  // characters cut from the end.
  size_t tail = 0;
  if (auto q = url.query()) tail += q->size() + 1;
  if (auto f = url.fragment()) tail += f->size() + 1;
  std::string rebuilt =
      href.substr(0, href.size() - tail) + "?" + url::form_urlencoded_serialize(pairs);
  if (auto f = url.fragment()) rebuilt += "#" + std::string(*f);
  std::optional<url::Url> parsed = url::parse(rebuilt);
  if (!parsed) return std::nullopt;
  return parsed->href();
}

std::optional<KidStartAction> kid_start_action(std::string_view address) {
  std::optional<url::Url> url = url::parse(address);
  if (!url || !url->has_host()) return std::nullopt;
  const std::string h = kid_host(url->hostname());
  if (h.empty()) return std::nullopt;
  if (domain_or_sub(h, kVideoSiteDomain)) {
    // Restricted mode keeps the address, hence the empty url.
    return KidStartAction{KidStartAction::Kind::restricted_mode, {}};
  }
  // The swapped host no longer equals kBraveSearchHost, so its own load start moves on to the
  // rules, where a q parameter brings in safesearch=strict.
  if (h == kBraveSearchHost) {
    url::Url copy = *url;
    if (!copy.set_hostname(kBraveSafeHost)) return std::nullopt;
    return KidStartAction{KidStartAction::Kind::replace, copy.href()};
  }
  std::optional<SafeSearchParam> param = safe_search_param(*url);
  if (!param) return std::nullopt;
  std::optional<std::string> replaced = with_safe_search(*url, *param);
  if (!replaced) return std::nullopt;
  return KidStartAction{KidStartAction::Kind::replace, *replaced};
}

}  // namespace qovi

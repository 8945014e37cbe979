/*
 * Decides whether a host is refused and under which category. The host is normalised, split into
 * suffixes and looked up in the category sets, then in the unfiltered search domains, and last
 * tested against name patterns, so an explicit listing takes precedence over a guess from the
 * name. The sets are shared between threads under a reader-writer lock, while the on/off switch is
 * an atomic read without that lock.
 */
#include "protection/kid_state.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "protection/kid_seeds.h"

namespace qovi {
namespace {

// Town names containing "porn" are blanked before the substring test, so pornichet.fr passes while
// pornic-porn.com still matches.
constexpr std::array<std::string_view, 2> kAdultPlaceNames = {"pornichet", "pornic"};

constexpr std::array<std::string_view, 15> kAdultSubstrings = {
    "porn",     "xxx",    "hentai",  "xnxx",     "xvideo",  "redtube",    "youporn",  "chaturbate",
    "onlyfans", "rule34", "blowjob", "gangbang", "bukkake", "deepthroat", "camwhore",
};

// Compared with whole runs of letters, so "sex" matches sex-shop.fr but not sussex.com.
constexpr std::array<std::string_view, 20> kAdultWords = {
    "sex",    "sexe",    "milf",    "bdsm",    "anal",     "nude",     "orgy",
    "porno",  "nudes",   "naked",   "boobs",   "pussy",    "dildo",    "fetish",
    "ahegao", "bondage", "shemale", "cuckold", "creampie", "futanari",
};

template <class List>
bool contains(const List& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  size_t at = 0;
  for (size_t hit = text.find(from); hit != std::string_view::npos; hit = text.find(from, at)) {
    out.append(text.substr(at, hit - at)).append(to);
    at = hit + from.size();
  }
  return out.append(text.substr(at));
}

bool has_adult_substring(const std::string& host) {
  std::string r = host;
  // The space keeps the two sides apart: "xpornicxx" becomes "x xx", where an empty replacement
  // would create "xxx".
  for (std::string_view place : kAdultPlaceNames) r = replace_all(r, place, " ");
  return std::any_of(kAdultSubstrings.begin(), kAdultSubstrings.end(),
                     [&](std::string_view s) { return r.find(s) != std::string::npos; });
}

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool has_adult_word(std::string_view host) {
  size_t i = 0;
  while (i < host.size()) {
    if (!is_ascii_letter(host[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < host.size() && is_ascii_letter(host[end])) ++end;
    if (contains(kAdultWords, host.substr(i, end - i))) return true;
    i = end;
  }
  return false;
}

}  // namespace

void KidState::replace_lists(KidLists fresh) {
  // Lookups wait just for this move, since the new sets were built before the call.
  std::unique_lock guard(lock_);
  lists_ = std::move(fresh);
}

std::optional<std::string> KidState::listed_category(
    const std::vector<std::string>& suffixes) const {
  std::shared_lock guard(lock_);
  // Suffix order outranks category order: a gambling entry for a.b.com wins over an adult entry
  // for b.com. Adult comes first when one suffix is in several sets.
  for (const std::string& s : suffixes) {
    if (lists_.adult.count(s)) return std::string(kCategoryAdult);
    if (lists_.violence.count(s)) return std::string(kCategoryViolence);
    if (lists_.gambling.count(s)) return std::string(kCategoryGambling);
  }
  return std::nullopt;
}

std::string kid_host(std::string_view host) {
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  std::string h(host);
  std::transform(h.begin(), h.end(), h.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  size_t start = 0;
  while (h.compare(start, 4, "www.") == 0) start += 4;
  return h.substr(start);
}

std::vector<std::string> host_suffixes(std::string_view host) {
  std::vector<std::string> out;
  size_t dots = std::count(host.begin(), host.end(), '.');
  if (dots == 0) return out;
  size_t at = 0;
  // One suffix per dot leaves out the bare last label, so a list entry "com" would match nothing.
  for (size_t i = 0; i < dots; ++i) {
    out.emplace_back(host.substr(at));
    at = host.find('.', at) + 1;
  }
  return out;
}

std::optional<std::string> kid_check_host(const KidState& state, std::string_view host) {
  if (!state.enabled()) return std::nullopt;
  const std::string h = kid_host(host);
  if (h.empty()) return std::nullopt;
  const std::vector<std::string> suffixes = host_suffixes(h);
  // A single-label host has no suffixes and skips the lists, yet still reaches the name tests
  // below.
  if (!suffixes.empty()) {
    if (auto category = state.listed_category(suffixes)) return category;
  }
  if (std::any_of(suffixes.begin(), suffixes.end(),
                  [](const std::string& s) { return contains(kUnfilteredSearchDomains, s); })) {
    return std::string(kCategoryUnfilteredSearch);
  }
  if (has_adult_substring(h) || has_adult_word(h)) return std::string(kCategoryAdult);
  return std::nullopt;
}

}  // namespace qovi

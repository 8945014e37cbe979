#pragma once
// Kids mode's shared state: the switch and the three category host sets, and the host check.
#include <atomic>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace qovi {

using HostSet = std::unordered_set<std::string>;

struct KidLists {
  HostSet adult;
  HostSet violence;
  HostSet gambling;
};

// The sets are only ever replaced whole, by the list thread, under the write lock.
class KidState {
 public:
  KidState(KidLists lists, bool enabled) : lists_(std::move(lists)), enabled_(enabled) {}

  bool enabled() const { return enabled_.load(); }
  void set_enabled(bool on) { enabled_.store(on); }
  void replace_lists(KidLists fresh);
  // The category of the longest listed suffix, or none.
  std::optional<std::string> listed_category(const std::vector<std::string>& suffixes) const;

 private:
  mutable std::shared_mutex lock_;
  KidLists lists_;
  std::atomic<bool> enabled_;
};

inline constexpr std::string_view kCategoryAdult = "contenu adulte";
inline constexpr std::string_view kCategoryViolence = "violence";
inline constexpr std::string_view kCategoryGambling = "jeux d'argent";
inline constexpr std::string_view kCategoryUnfilteredSearch =
    "moteur de recherche sans filtre adulte";

// The host lower-cased, one trailing dot and every leading "www." removed.
std::string kid_host(std::string_view host);
// "a.b.c" gives "a.b.c", "b.c": the whole host first, the last two labels last.
std::vector<std::string> host_suffixes(std::string_view host);
// The category text when kids mode is on and the host is refused.
std::optional<std::string> kid_check_host(const KidState& state, std::string_view host);

}  // namespace qovi

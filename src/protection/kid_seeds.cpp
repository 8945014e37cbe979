#include "protection/kid_seeds.h"

namespace qovi {
namespace {

// The count is part of the type: extra entries fail to compile, while missing ones become empty
// views that would be inserted as empty hosts.
constexpr std::array<std::string_view, 45> kAdultSeeds = {
    "pornhub.com",           "xvideos.com",   "xnxx.com",         "xhamster.com",
    "redtube.com",           "youporn.com",   "tube8.com",        "spankbang.com",
    "youjizz.com",           "tnaflix.com",   "beeg.com",         "eporner.com",
    "motherless.com",        "hclips.com",    "txxx.com",         "drtuber.com",
    "sunporno.com",          "porntrex.com",  "hqporner.com",     "thumbzilla.com",
    "brazzers.com",          "bangbros.com",  "realitykings.com", "naughtyamerica.com",
    "digitalplayground.com", "playboy.com",   "penthouse.com",    "hustler.com",
    "imagefap.com",          "erome.com",     "motherless.net",   "sex.com",
    "literotica.com",        "fapello.com",   "chaturbate.com",   "livejasmin.com",
    "stripchat.com",         "bongacams.com", "cam4.com",         "myfreecams.com",
    "camsoda.com",           "onlyfans.com",  "fansly.com",       "jacquieetmichel.net",
    "dorcelvision.com",
};

constexpr std::array<std::string_view, 10> kViolenceSeeds = {
    "bestgore.com",           "theync.com",   "kaotic.com",  "goregrish.com", "crazyshit.com",
    "documentingreality.com", "liveleak.com", "seegore.com", "shockgore.com", "gorecenter.com",
};

constexpr std::array<std::string_view, 21> kGamblingSeeds = {
    "betclic.fr",          "winamax.fr", "unibet.fr",       "pmu.fr",        "fdj.fr",
    "parionssport.fdj.fr", "zebet.fr",   "pokerstars.fr",   "partypoker.fr", "bwin.fr",
    "betway.com",          "bet365.com", "williamhill.com", "888casino.com", "pokerstars.com",
    "unibet.com",          "bwin.com",   "casino.com",      "leovegas.com",  "betsson.com",
    "genybet.fr",
};

template <class List>
void insert_all(HostSet& set, const List& list) {
  // emplace builds an owning string from the view, and a domain already in the set is left as it
  // is.
  for (std::string_view domain : list) set.emplace(domain);
}

}  // namespace

const std::array<std::string_view, 6> kUnfilteredSearchDomains = {
    "ya.ru", "yandex.ru", "yandex.fr", "yandex.com", "ixquick.com", "startpage.com",
};

void seed_kid_lists(KidLists& lists) {
  insert_all(lists.adult, kAdultSeeds);
  insert_all(lists.violence, kViolenceSeeds);
  insert_all(lists.gambling, kGamblingSeeds);
}

}  // namespace qovi

/*
 * Decides whether one request of a page is cancelled. should_cancel first lets through what needs
 * no check, then has infer_request_type settle the kind of the rest and puts address, page and
 * kind to the checker. The kind comes from request headers where they tell, else from the address,
 * by way of two tables searched without regard to ASCII case. Nothing is kept between calls; the
 * checker belongs to the caller.
 */
#include "platform/webext/request_policy.h"

#include <array>
#include <optional>
#include <utility>

#include "filter/hashing.h"

namespace qovi::webext {
namespace {

using filter::RequestType;

constexpr std::array<std::pair<std::string_view, RequestType>, 14> kDestinations = {{
    {"document", RequestType::document},
    {"iframe", RequestType::subdocument},
    {"frame", RequestType::subdocument},
    {"script", RequestType::script},
    {"worker", RequestType::script},
    {"sharedworker", RequestType::script},
    {"serviceworker", RequestType::script},
    {"style", RequestType::stylesheet},
    {"image", RequestType::image},
    {"font", RequestType::font},
    {"audio", RequestType::media},
    {"video", RequestType::media},
    {"track", RequestType::other},
    {"object", RequestType::object},
}};

constexpr std::array<std::pair<std::string_view, RequestType>, 22> kExtensions = {{
    {"js", RequestType::script},        {"mjs", RequestType::script},
    {"css", RequestType::stylesheet},   {"png", RequestType::image},
    {"jpg", RequestType::image},        {"jpeg", RequestType::image},
    {"gif", RequestType::image},        {"webp", RequestType::image},
    {"svg", RequestType::image},        {"ico", RequestType::image},
    {"avif", RequestType::image},       {"woff", RequestType::font},
    {"woff2", RequestType::font},       {"ttf", RequestType::font},
    {"otf", RequestType::font},         {"mp4", RequestType::media},
    {"webm", RequestType::media},       {"mp3", RequestType::media},
    {"ogg", RequestType::media},        {"json", RequestType::xmlhttprequest},
    {"html", RequestType::subdocument}, {"htm", RequestType::subdocument},
}};

// Cuts the query and fragment first, so dots in them don't count: "/x/app.min.js?v=1.2" gives
// "js". A dot before the last slash belongs to a folder, so "/v1.2/list" gives an empty extension,
// which matches no table entry.
std::string_view path_extension(std::string_view url) {
  std::size_t end = url.find_first_of("?#");
  std::string_view path = url.substr(0, end);
  std::size_t slash = path.rfind('/');
  std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (filter::ascii_lower(a[i]) != filter::ascii_lower(b[i])) return false;
  }
  return true;
}

template <std::size_t N>
std::optional<RequestType> look_up(const std::array<std::pair<std::string_view, RequestType>, N>& t,
                                   std::string_view key) {
  for (const auto& [name, type] : t) {
    if (iequals(name, key)) return type;
  }
  return std::nullopt;
}

}  // namespace

RequestType infer_request_type(std::string_view url, std::string_view sec_fetch_dest,
                               std::string_view accept) {
  if (sec_fetch_dest == "empty") {
    // A fetch or XHR: the page writes its Accept header and names its path, so neither may
    // pass it off as a frame, which is never checked.
    auto by_extension = look_up(kExtensions, path_extension(url));
    // So a fetch of "/app.js" counts as a script, while "/page.html" and "/api/items" both become
    // xmlhttprequest.
    if (by_extension && *by_extension != RequestType::subdocument) return *by_extension;
    return RequestType::xmlhttprequest;
  }
  // A header that is present settles the matter: an unlisted value becomes other and never falls
  // through to the weaker hints below.
  if (!sec_fetch_dest.empty()) {
    return look_up(kDestinations, sec_fetch_dest).value_or(RequestType::other);
  }
  if (accept.starts_with("text/html")) return RequestType::subdocument;
  if (accept.starts_with("text/css")) return RequestType::stylesheet;
  if (accept.starts_with("image/")) return RequestType::image;
  // Tested before the extension, so a socket whose path ends in ".json" is still a websocket.
  if (url.starts_with("ws:") || url.starts_with("wss:")) return RequestType::websocket;
  return look_up(kExtensions, path_extension(url)).value_or(RequestType::other);
}

bool should_cancel(filter::Checker* checker, bool on, const PageRequest& r) {
  if (!checker || !on) return false;
  // Either side being an own page is enough to let the request through.
  if (r.page_url.starts_with("qovi:") || r.url.starts_with("qovi:")) return false;
  RequestType type = infer_request_type(r.url, r.sec_fetch_dest, r.accept);
  // Leaves before the engine is asked, so a rule that matches a frame's address has no effect
  // here.
  if (type == RequestType::document || type == RequestType::subdocument) return false;
  // An address that yields no request is let through rather than cancelled.
  auto request = filter::make_request(r.url, r.page_url, filter::request_type_name(type));
  return request && checker->check(*request);
}

}  // namespace qovi::webext

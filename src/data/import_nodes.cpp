/*
 * Builds the JSON nodes and sources that bookmark imports hand over, and the text tests they need.
 * Links and folders are made bottom up, gathered into a bar and a list of others, then wrapped in
 * a source that carries the link count or an error message. Everything works on UTF-8 bytes and
 * keeps no state.
 */
#include "data/import_nodes.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace qovi {
namespace {

using nlohmann::json;

// The length of the Unicode white-space character starting at `i`, or 0.
size_t space_at(std::string_view s, size_t i) {
  static constexpr std::array<std::string_view, 19> wide = {
      "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
      "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
      "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
      "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  char c = s[i];
  if ((c >= '\t' && c <= '\r') || c == ' ') return 1;
  // Near the end of the text substr returns fewer bytes, so a cut-off sequence matches nothing and
  // is not read past.
  auto hit = std::find_if(wide.begin(), wide.end(),
                          [&](std::string_view w) { return s.substr(i, w.size()) == w; });
  return hit == wide.end() ? 0 : hit->size();
}

std::string_view trim_start(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    size_t n = space_at(s, i);
    if (n == 0) break;
    i += n;
  }
  return s.substr(i);
}

// Trailing spaces: scan forward, remembering where the last run of white space began.
std::string_view trim(std::string_view s) {
  s = trim_start(s);
  // Here `end` is the offset just after the last byte that is not white space. For "a b  " it
  // becomes 1, then 3, while `i` runs on to 5, so "a b" is returned; text of spaces alone gives an
  // empty view.
  size_t end = 0, i = 0;
  while (i < s.size()) {
    size_t n = space_at(s, i);
    if (n == 0)
      end = ++i;
    else
      i += n;
  }
  return s.substr(0, end);
}

// The prefix must be given in lower case; only ASCII letters of the text are folded.
bool starts_with_lower(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

// Leading white space is skipped for the test only; callers keep the address as it was.
bool is_http_url(std::string_view url) {
  std::string_view s = trim_start(url);
  return starts_with_lower(s, "http://") || starts_with_lower(s, "https://");
}

std::string url_host_title(std::string_view url) {
  std::string_view host = url;
  if (size_t p = host.find("://"); p != std::string_view::npos) {
    host = host.substr(p + 3);
    host = host.substr(0, host.find("://"));
  }
  host = host.substr(0, host.find_first_of("#/?"));
  while (host.substr(0, 4) == "www.") host.remove_prefix(4);
  return std::string(host);
}

// A title of white space alone counts as missing and is replaced by the host.
json make_link_node(const std::string& url, std::string_view title) {
  std::string_view t = trim(title);
  return json{
      {"type", "link"}, {"url", url}, {"title", t.empty() ? url_host_title(url) : std::string(t)}};
}

json make_folder_node(const std::string& name, json children) {
  return json{{"type", "folder"}, {"name", name}, {"children", std::move(children)}};
}

// Takes a node or a list of nodes. A link counts 1, a folder counts what its children hold and not
// itself, and values of other kinds count 0.
uint64_t count_links(const json& node) {
  if (node.is_object()) {
    auto type = node.find("type");
    if (type != node.end() && *type == "link") return 1;
    auto children = node.find("children");
    if (children == node.end()) return 0;
    return count_links(*children);
  }
  if (!node.is_array()) return 0;
  return std::accumulate(node.begin(), node.end(), uint64_t{0},
                         [](uint64_t n, const json& child) { return n + count_links(child); });
}

json make_source(const std::string& id, const std::string& browser, const std::string& profile,
                 json bar, json others) {
  // Counted before bar and others are moved into the result, which leaves them without their
  // content.
  uint64_t count = count_links(bar) + count_links(others);
  return json{
      {"id", id},         {"browser", browser},    {"profile", profile},         {"count", count},
      {"error", nullptr}, {"bar", std::move(bar)}, {"others", std::move(others)}};
}

// Has the same keys as make_source, with zero links and empty lists, so a reader can treat both
// alike and look at "error".
json make_error_source(const std::string& id, const std::string& browser,
                       const std::string& profile, const std::string& message) {
  return json{{"id", id},
              {"browser", browser},
              {"profile", profile},
              {"count", 0},
              {"error", "Lecture impossible : " + message},
              {"bar", json::array()},
              {"others", json::array()}};
}

// An empty root adds nothing, so no empty folder shows up in the import.
void append_root_folder(json& others, const char* name, json children) {
  if (!children.empty()) others.push_back(make_folder_node(name, std::move(children)));
}

}  // namespace qovi

/*
 * Reads bookmarks from a Chromium browser folder and converts them to the program's own nodes, one
 * source per profile. The profiles are found first, then each Bookmarks file is parsed and its
 * roots are walked by two functions that call each other, one for a list of children and one for a
 * single node. Nodes that give nothing come back as null and are left out. A file that cannot be
 * read becomes an error source, so the other profiles still load.
 */
#include "data/chromium_bookmarks.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "data/import_nodes.h"

namespace qovi {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// JSON levels kept while parsing: enough for every converted node (each bookmark level costs an
// object and its "children" array), so a hostile nesting neither fills memory nor the stack.
constexpr int kMaxJsonDepth = 2 * kChromiumMaxDepth + 8;

// The error code overload makes a missing or unreadable path answer false instead of throwing.
bool has_regular_file(const fs::path& folder, const char* name) {
  std::error_code ec;
  return fs::is_regular_file(folder / name, ec);
}

struct Parsed {
  json value;
  std::string error;
};

// White space may follow the value, nothing else; deeper values than needed are dropped.
Parsed parse_json_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {nullptr, std::string(std::strerror(errno))};
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return {nullptr, "erreur de lecture"};
  auto keep = [](int depth, json::parse_event_t, json&) { return depth <= kMaxJsonDepth; };
  try {
    return {json::parse(text.str(), keep), {}};
  } catch (const json::exception& e) {
    return {nullptr, e.what()};
  }
}

// In a JSON pointer '/' separates keys and '~' starts an escape, so a folder named a/b~c must be
// written a~1b~0c to stay one key.
std::string escape_pointer_segment(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == '~')
      out += "~0";
    else if (c == '/')
      out += "~1";
    else
      out += c;
  }
  return out;
}

// Without a usable name in Local State, the folder's name tells several profiles apart; a single
// profile gets an empty name.
std::string display_name(const json& local_state, const std::string& folder, size_t profiles) {
  std::string fallback = profiles > 1 ? folder : std::string();
  if (!local_state.is_object()) return fallback;
  try {
    json::json_pointer ptr("/profile/info_cache/" + escape_pointer_segment(folder) + "/name");
    if (local_state.contains(ptr)) {
      const json& name = local_state.at(ptr);
      if (name.is_string()) return name.get<std::string>();
    }
  } catch (const json::exception&) {
  }
  return fallback;
}

const json* member(const json& node, const char* key) {
  if (!node.is_object()) return nullptr;
  auto it = node.find(key);
  return it == node.end() ? nullptr : &*it;
}

std::string string_member(const json& node, const char* key, const char* fallback) {
  const json* m = member(node, key);
  return m && m->is_string() ? m->get<std::string>() : std::string(fallback);
}

json read_profile(const ChromiumProfile& p, const std::string& label, const std::string& profile,
                  const std::string& id) {
  Parsed parsed = parse_json_file(p.folder / "Bookmarks");
  if (!parsed.error.empty()) return make_error_source(id, label, profile, parsed.error);
  json bar = json::array(), others = json::array();
  // A file without roots still gives a source, with both lists empty.
  if (const json* roots = member(parsed.value, "roots")) {
    if (const json* b = member(*roots, "bookmark_bar")) bar = chromium_children_to_favs(*b, 0);
    if (const json* o = member(*roots, "other"))
      append_root_folder(others, "Autres favoris", chromium_children_to_favs(*o, 0));
    if (const json* s = member(*roots, "synced"))
      append_root_folder(others, "Favoris sur mobile", chromium_children_to_favs(*s, 0));
  }
  return make_source(id, label, profile, std::move(bar), std::move(others));
}

}  // namespace

json chromium_children_to_favs(const json& node, int depth) {
  json out = json::array();
  const json* children = member(node, "children");
  if (!children || !children->is_array()) return out;
  for (const json& child : *children) {
    json fav = chromium_node_to_fav(child, depth);
    if (!fav.is_null()) out.push_back(std::move(fav));
  }
  return out;
}

// Children of a root have depth 0 and each folder adds one, so nodes at depth 63 are the last
// converted. A folder there loses its children to the limit and is dropped as empty.
json chromium_node_to_fav(const json& node, int depth) {
  if (depth + 1 > kChromiumMaxDepth) return nullptr;
  const json* type = member(node, "type");
  if (!type) return nullptr;
  if (*type == "folder") {
    json children = chromium_children_to_favs(node, depth + 1);
    // Children are converted first, so a chain of folders holding no usable link vanishes from the
    // bottom up.
    if (children.empty()) return nullptr;
    return make_folder_node(string_member(node, "name", "Dossier"), std::move(children));
  }
  if (*type == "url") {
    std::string url = string_member(node, "url", "");
    if (!is_http_url(url)) return nullptr;
    return make_link_node(url, string_member(node, "name", ""));
  }
  return nullptr;
}

std::vector<ChromiumProfile> chromium_profiles(const fs::path& folder) {
  std::vector<ChromiumProfile> out;
  if (has_regular_file(folder, "Bookmarks")) out.push_back({"", folder});
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  // A failed open skips the loop, and a failed step ends it with the profiles found so far.
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    bool wanted = name == "Default" || name.rfind("Profile ", 0) == 0;
    if (wanted && has_regular_file(it->path(), "Bookmarks")) out.push_back({name, it->path()});
  }
  // Directory order is unspecified, so sorting keeps the sources in a steady order. The comparison
  // is by bytes: "Profile 10" comes before "Profile 2", and the nameless browser folder right
  // after Default.
  std::stable_sort(out.begin(), out.end(), [](const ChromiumProfile& a, const ChromiumProfile& b) {
    if ((a.name == "Default") != (b.name == "Default")) return a.name == "Default";
    return a.name < b.name;
  });
  return out;
}

std::vector<json> read_chromium_browser(const fs::path& folder, const std::string& label) {
  std::vector<json> sources;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return sources;
  // The parse error is ignored on purpose: a null value merely makes display_name fall back.
  json local_state = parse_json_file(folder / "Local State").value;
  std::vector<ChromiumProfile> profiles = chromium_profiles(folder);
  for (const ChromiumProfile& p : profiles) {
    std::string profile = display_name(local_state, p.name, profiles.size());
    // The id uses the folder's name, not the displayed one, so renaming a profile leaves it
    // unchanged.
    sources.push_back(read_profile(p, label, profile, "chromium:" + label + ":" + p.name));
  }
  return sources;
}

}  // namespace qovi

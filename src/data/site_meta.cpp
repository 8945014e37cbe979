#include "data/site_meta.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/command_table.h"
#include "app/data_folder.h"
#include "data/json_object_file.h"
#include "shell/scripts.h"
#include "url/percent_encode.h"

namespace qovi {
namespace {

using nlohmann::json;

// Length of the UTF-8 sequence that starts with this byte of a valid text.
size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

uint32_t decode_at(std::string_view text, size_t at, size_t length) {
  static constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  uint32_t cp = static_cast<unsigned char>(text[at]) & kLeadMask[length];
  for (size_t i = 1; i < length; ++i)
    cp = (cp << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  return cp;
}

bool is_control(uint32_t cp) {
  return cp < 32 || (cp >= 127 && cp <= 159);
}

bool is_space(uint32_t cp) {
  return cp == ' ' || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
         cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

// Trims white space at both ends of a valid UTF-8 text without control characters.
std::string trim_spaces(const std::string& text) {
  size_t first = text.size();
  size_t last = 0;
  for (size_t at = 0; at < text.size();) {
    size_t length = sequence_length(static_cast<unsigned char>(text[at]));
    if (!is_space(decode_at(text, at, length))) {
      first = std::min(first, at);
      last = at + length;
    }
    at += length;
  }
  return first < last ? text.substr(first, last - first) : std::string();
}

std::string site_host(std::string host) {
  while (host.rfind("www.", 0) == 0) host.erase(0, 4);
  std::transform(host.begin(), host.end(), host.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return host;
}

std::string kept_icon(const std::string& icon) {
  bool https = icon.rfind("https://", 0) == 0;
  return https && icon.size() <= kSiteIconMaxBytes ? icon : std::string();
}

Reply load_sites(CallContext& ctx, const Args&) {
  return file_text_reply(sites_path(ctx.app));
}

}  // namespace

Result<std::filesystem::path> sites_path(const App& app) {
  return data_file_path(app, "sites.json");
}

std::string strip_control_chars(std::string_view text, size_t limit) {
  std::string valid = url::utf8_replace_invalid(text);
  std::string out;
  size_t kept = 0;
  for (size_t at = 0; at < valid.size() && kept < limit;) {
    size_t length = sequence_length(static_cast<unsigned char>(valid[at]));
    if (!is_control(decode_at(valid, at, length))) {
      out.append(valid, at, length);
      ++kept;
    }
    at += length;
  }
  return out;
}

void record_site_meta(const std::filesystem::path& file, const std::string& host,
                      const std::string& name, const std::string& icon) {
  std::string h = site_host(host);
  std::string n = trim_spaces(strip_control_chars(name, kSiteNameMaxChars));
  std::string i = kept_icon(icon);
  if (h.empty() || (n.empty() && i.empty())) return;
  json sites = read_json_object(file);
  json entry = {{"icon", i}, {"name", n}};
  if (sites.contains(h) && sites[h] == entry) return;
  sites[h] = std::move(entry);
  // Past the cap a new host is dropped; a stored one may still change.
  if (sites.size() > kSitesMaxHosts) return;
  (void)write_json_file(file, sites);
}

void record_site_meta(const App& app, const std::string& host, const std::string& name,
                      const std::string& icon) {
  auto path = sites_path(app);
  if (path) record_site_meta(*path, host, name, icon);
}

std::string site_meta_script() {
  return std::string(embedded_script("site_meta_script.js"));
}

void register_site_commands(CommandTable& t) {
  t.main("load_sites", {}, refuse_tabs, load_sites);
}

}  // namespace qovi

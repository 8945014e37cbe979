/*
 * Turns cached block-list text into host sets and reports whether the cache is recent enough.
 * Loading walks the file table, reads a file, judges its age separately from its content, and
 * feeds the text through line splitting, host extraction and normalisation into the set the table
 * entry points at. Sets are added to, not cleared, so a caller can load on top of hosts already
 * present.
 */
#include "protection/kid_lists.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>

#include "app/file_io.h"

namespace qovi {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The first token, or the second after a hosts-file address.
std::string_view line_host(std::string_view line) {
  // Returns the token and the index just past it, so a second call can resume there; at the end of
  // the line the token is empty.
  auto token_at = [&](size_t from) {
    while (from < line.size() && is_space(line[from])) ++from;
    size_t end = from;
    while (end < line.size() && !is_space(line[end])) ++end;
    return std::pair{line.substr(from, end - from), end};
  };
  auto [first, end] = token_at(0);
  if (first == "127.0.0.1" || first == "0.0.0.0") {
    auto [second, unused] = token_at(end);
    if (!second.empty()) return second;
  }
  return first;
}

std::string normal_host(std::string_view token) {
  token = trim_space(token);
  while (!token.empty() && token.front() == '.') token.remove_prefix(1);
  while (token.substr(0, 4) == "www.") token.remove_prefix(4);
  std::string h(token);
  std::transform(h.begin(), h.end(), h.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return h;
}

}  // namespace

bool kid_list_fresh(const std::filesystem::path& file, std::filesystem::file_time_type now) {
  std::error_code ec;
  auto modified = std::filesystem::last_write_time(file, ec);
  if (ec || modified > now) return false;
  return now - modified <= kKidListMaxAge;
}

void parse_kid_list(std::string_view text, HostSet& set) {
  while (!text.empty()) {
    size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    // A last line without a newline gives npos: the line above took the whole rest, and emptying
    // text ends the loop.
    text = lf == std::string_view::npos ? std::string_view{} : text.substr(lf + 1);
    line = trim_space(line);
    if (line.empty() || line.front() == '#') continue;
    std::string host = normal_host(line_host(line));
    if (host.empty() || host == "0.0.0.0" || host == "127.0.0.1" || host == "localhost") continue;
    set.insert(std::move(host));
  }
}

bool load_kid_lists(const std::filesystem::path& folder, KidLists& lists,
                    std::filesystem::file_time_type now) {
  bool all_fresh = true;
  for (const KidListFile& f : kKidListFiles) {
    const std::filesystem::path file = folder / f.name;
    std::optional<std::string> text = read_text_file(file);
    if (!text || trim_space(*text).empty()) {
      all_fresh = false;
      continue;
    }
    // A stale file still contributes its hosts; its age affects the return value alone.
    if (!kid_list_fresh(file, now)) all_fresh = false;
    parse_kid_list(*text, lists.*f.set);
  }
  return all_fresh;
}

bool load_kid_lists(const std::filesystem::path& folder, KidLists& lists) {
  return load_kid_lists(folder, lists, std::filesystem::file_time_type::clock::now());
}

}  // namespace qovi

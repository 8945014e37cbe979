/*
 * Turns the lines of blocklist.txt into entries in file order, duplicates kept. A missing path, an
 * unreadable file and an empty file all give the same empty list.
 */
#include "protection/user_blocklist.h"

#include "app/app.h"
#include "app/data_folder.h"
#include "app/file_io.h"
#include "protection/text_lines.h"

namespace qovi {

UserBlocklist parse_blocklist(std::string_view text) {
  UserBlocklist list;
  for (std::string_view line : split_lines(text)) {
    std::string entry = ascii_lower(trim_space(line));
    // Trimming came first, so an indented "#" still marks a comment. The empty test must precede
    // front(), which needs at least one character.
    if (entry.empty() || entry.front() == '#') continue;
    list.hosts.push_back(std::move(entry));
  }
  return list;
}

UserBlocklist read_user_blocklist(const App& app) {
  auto path = data_file_path(app, "blocklist.txt");
  if (!path) return {};
  std::optional<std::string> text = read_text_file(*path);
  return text ? parse_blocklist(*text) : UserBlocklist{};
}

}  // namespace qovi

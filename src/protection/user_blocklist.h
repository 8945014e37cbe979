#pragma once
// The user's own block list: blocklist.txt, read once at start-up, never written.
#include <string>
#include <string_view>
#include <vector>

namespace qovi {

class App;

struct UserBlocklist {
  std::vector<std::string> hosts;
};

// One entry per line, trimmed and lower-cased; blank lines and "#" lines skipped.
UserBlocklist parse_blocklist(std::string_view text);
// Empty when the data folder or the file cannot be read.
UserBlocklist read_user_blocklist(const App& app);

}  // namespace qovi

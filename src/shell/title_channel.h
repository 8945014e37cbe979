#pragma once
// The title channel: scripts in a page set the title to U+0001, a six-letter tag, U+0001 and a
// payload for an instant. This reads such a title; everything else is an ordinary title.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace qovi {

namespace title_message {
struct Title {};    // not a channel message: report it as the page's title
struct Ignored {};  // a tag counted, but its payload was unusable
struct Perf {
  std::string payload;  // controls trimmed at the ends, replaced by U+FFFD inside
};
struct Site {
  std::string name, icon;
};
struct Fill {
  std::string id;
};
struct Zoom {
  int32_t dir = 0;
};
}  // namespace title_message

using TitleMessage = std::variant<title_message::Title, title_message::Ignored, title_message::Perf,
                                  title_message::Site, title_message::Fill, title_message::Zoom>;

TitleMessage read_title_channel(std::string_view title);

// The value of the first pair named "i" of a form-encoded query.
std::optional<std::string> find_query_i(std::string_view query);

}  // namespace qovi

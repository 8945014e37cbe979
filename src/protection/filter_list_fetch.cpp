#include "protection/filter_list_fetch.h"

#include "app/file_io.h"
#include "protection/text_lines.h"

namespace qovi {
namespace {

// Length of the UTF-8 sequence at the start of s, or 0 when it is not one.
std::size_t sequence_length(std::string_view s) {
  auto b = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  auto cont = [&](std::size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  unsigned char c = b(0);
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if ((c == 0xE0 && b(1) < 0xA0) || (c == 0xED && b(1) > 0x9F)) return 0;
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if ((c == 0xF0 && b(1) < 0x90) || (c == 0xF4 && b(1) > 0x8F)) return 0;
    return 4;
  }
  return 0;
}

}  // namespace

std::string valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    std::size_t n = sequence_length(bytes);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      n = 1;
    } else {
      out.append(bytes.substr(0, n));
    }
    bytes.remove_prefix(n);
  }
  return out;
}

void fetch_adblock_lists(const std::filesystem::path& folder, const ListSources& sources) {
  FetchOptions options = sources.fetch;
  options.max_bytes = kListBodyCap;
  HttpsClient client(options);
  const std::pair<const std::string*, const char*> lists[] = {
      {&sources.easylist_url, "easylist.txt"}, {&sources.easyprivacy_url, "easyprivacy.txt"}};
  for (const auto& [url, name] : lists) {
    if (url->empty()) continue;
    Result<std::string> body = client.get(*url);
    if (!body) continue;
    std::string text = valid_utf8(*body);
    if (trim_space(text).empty()) continue;
    (void)write_file_atomic(folder / name, text);
  }
}

}  // namespace qovi

/*
 * Downloads the two lists one after the other through one client; a failure of the first does not
 * stop the second.
 */
#include "protection/filter_list_fetch.h"

#include "app/file_io.h"
#include "protection/text_lines.h"
#include "url/percent_encode.h"

namespace qovi {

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
    // Invalid sequences are replaced before the blank test, so the text tested is the text
    // written.
    std::string text = url::utf8_replace_invalid(*body);
    if (trim_space(text).empty()) continue;
    (void)write_file_atomic(folder / name, text);
  }
}

}  // namespace qovi

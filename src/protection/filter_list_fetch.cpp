#include "protection/filter_list_fetch.h"

#include <curl/curl.h>
#include <zlib.h>

#include <memory>
#include <optional>

#include "app/file_io.h"
#include "protection/text_lines.h"

namespace qovi {
namespace {

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

struct Body {
  std::string bytes;
  bool over_cap = false;
  bool gzip = false;
};

size_t note_header(char* data, size_t size, size_t count, void* user) {
  std::string line = ascii_lower(std::string_view(data, size * count));
  if (line.starts_with("content-encoding:") && line.find("gzip") != std::string::npos) {
    static_cast<Body*>(user)->gzip = true;
  }
  return size * count;
}

// The whole gzip stream unpacked; none when it is cut short, damaged or over the cap.
std::optional<std::string> gunzip(const std::string& packed) {
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(packed.size());
  std::string out;
  char chunk[65536];
  int status = Z_OK;
  while (status == Z_OK && out.size() <= kListBodyCap) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    status = inflate(&z, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - z.avail_out);
  }
  inflateEnd(&z);
  if (status != Z_STREAM_END || out.size() > kListBodyCap) return std::nullopt;
  return out;
}

size_t collect(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  size_t n = size * count;
  if (body->bytes.size() + n > kListBodyCap) {
    body->over_cap = true;
    return 0;  // ends the transfer with an error
  }
  body->bytes.append(data, n);
  return n;
}

std::optional<std::string> fetch(CURL* curl, const std::string& url) {
  Body body;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, note_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &body);
  if (curl_easy_perform(curl) != CURLE_OK || body.over_cap) return std::nullopt;
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status >= 300) return std::nullopt;
  if (body.gzip) return gunzip(body.bytes);
  return std::move(body.bytes);
}

CurlHandle make_client(const ListSources& sources) {
  CurlHandle curl(curl_easy_init());
  if (!curl) return curl;
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 15L);
  // A read time-out: the transfer ends when it moves less than one byte a second for 45 s.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 45L);
  // Unpacked here, since curl takes a gzip stream cut short as complete.
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl_easy_setopt(c, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "QOVI Browser");
  if (!sources.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, sources.ca_file.c_str());
  return curl;
}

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
  CurlHandle curl = make_client(sources);
  if (!curl) return;
  const std::pair<const std::string*, const char*> lists[] = {
      {&sources.easylist_url, "easylist.txt"}, {&sources.easyprivacy_url, "easyprivacy.txt"}};
  for (const auto& [url, name] : lists) {
    if (url->empty()) continue;
    std::optional<std::string> body = fetch(curl.get(), *url);
    if (!body) continue;
    std::string text = valid_utf8(*body);
    if (trim_space(text).empty()) continue;
    (void)write_file_atomic(folder / name, text);
  }
}

}  // namespace qovi

/*
 * Fetches one https address into memory under a size cap. HttpsClient::get points curl's callbacks
 * at a Sink on its stack: on_header notes whether the body is gzip, on_data collects the bytes.
 * Once the transfer and the status are good, a gzip body is unpacked by gunzip under the same cap.
 * One curl handle serves successive calls, so a client must not be used from two threads at once.
 */
#include "protection/https_fetch.h"

#include <curl/curl.h>
#include <zlib.h>

#include <string_view>

#include "protection/text_lines.h"

namespace qovi {
namespace {

struct Sink {
  std::string body;
  size_t max_bytes;
  bool too_long = false;
  bool gzip = false;
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  std::string line = ascii_lower(std::string_view(data, size * count));
  if (line.starts_with("content-encoding:") && line.find("gzip") != std::string::npos) {
    static_cast<Sink*>(user)->gzip = true;
  }
  return size * count;
}

// The whole gzip stream unpacked; none when it is cut short, damaged or over the cap. Done here,
// since curl takes a gzip stream cut short as complete.
std::optional<std::string> gunzip(const std::string& packed, size_t max_bytes) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(packed.size());
  std::string out;
  char chunk[65536];
  int status = Z_OK;
  // A cut stream ends the loop with Z_BUF_ERROR once no input is left, which is not Z_STREAM_END.
  // The size test stops a small body from unpacking without bound; out can pass the cap by at most
  // one 65536-byte chunk before it is refused.
  while (status == Z_OK && out.size() <= max_bytes) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    status = inflate(&z, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - z.avail_out);
  }
  inflateEnd(&z);
  if (status != Z_STREAM_END || out.size() > max_bytes) return std::nullopt;
  return out;
}

size_t on_data(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  // A body of exactly max_bytes passes. For gzip this counts packed bytes; gunzip tests the
  // unpacked size.
  if (sink->body.size() + n > sink->max_bytes) {
    sink->too_long = true;
    return 0;  // ends the transfer with a write error
  }
  sink->body.append(data, n);
  return n;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

}  // namespace

struct HttpsClient::Handle {
  std::unique_ptr<CURL, CurlDeleter> curl;
};

HttpsClient::HttpsClient(FetchOptions options)
    : options_(std::move(options)), handle_(std::make_unique<Handle>()) {
  // A local static runs the global set-up once, even when two threads build clients together.
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)initialised;
  handle_->curl.reset(curl_easy_init());
}

HttpsClient::~HttpsClient() = default;

Result<std::string> HttpsClient::get(const std::string& url) {
  CURL* c = handle_->curl.get();
  if (!c) return Error{"client HTTP indisponible"};
  // Clears the last call's options, including pointers to its dead sink, and keeps open
  // connections.
  curl_easy_reset(c);
  Sink sink{{}, options_.max_bytes};
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options_.connect_timeout.count()));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options_.read_timeout.count()));
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl_easy_setopt(c, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "QOVI-Browser");
  if (options_.ca_file) curl_easy_setopt(c, CURLOPT_CAINFO, options_.ca_file->c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &sink);
  CURLcode code = curl_easy_perform(c);
  // Tested before code, since the refused write also makes curl report an error.
  if (sink.too_long) return Error{"réponse trop longue"};
  if (code != CURLE_OK) return Error{curl_easy_strerror(code)};
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status >= 300) return Error{"HTTP " + std::to_string(status)};
  if (!sink.gzip) return std::move(sink.body);
  std::optional<std::string> body = gunzip(sink.body, options_.max_bytes);
  if (!body) return Error{"réponse compressée incomplète ou trop longue"};
  return std::move(*body);
}

}  // namespace qovi

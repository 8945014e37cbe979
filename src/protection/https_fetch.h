#pragma once
// One HTTP client for the list downloads (libcurl): time-outs, gzip, a cap on the body.
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/result.h"

namespace qovi {

struct FetchOptions {
  std::chrono::seconds connect_timeout{15};
  // No byte for this long ends the transfer.
  std::chrono::seconds read_timeout{45};
  size_t max_bytes = 10485760;
  // Extra trusted roots (tests make their own authority).
  std::optional<std::string> ca_file;
};

class HttpsClient {
 public:
  explicit HttpsClient(FetchOptions options);
  ~HttpsClient();
  HttpsClient(const HttpsClient&) = delete;
  HttpsClient& operator=(const HttpsClient&) = delete;

  // The body of a successful GET; a transport error, an error status or an over-long body is
  // an error. Only https addresses are fetched, redirects included.
  Result<std::string> get(const std::string& url);

 private:
  struct Handle;
  FetchOptions options_;
  std::unique_ptr<Handle> handle_;
};

}  // namespace qovi

#pragma once
// What the web-process extension decides for one request, apart from WebKit.
#include <string_view>

#include "filter/engine.h"

namespace qovi::webext {

// The extension's file, and the message that carries the switch (a boolean parameter).
inline constexpr const char* kExtensionFile = "libqovi-webext.so";
inline constexpr const char* kSwitchMessage = "qovi-filter-on";

// The request's kind from its Sec-Fetch-Dest header, else its Accept header, else the
// extension of its path. Frames and pages come out as subdocument or document.
filter::RequestType infer_request_type(std::string_view url, std::string_view sec_fetch_dest,
                                       std::string_view accept);

struct PageRequest {
  std::string_view url;
  std::string_view page_url;  // the page's address; may be empty
  std::string_view sec_fetch_dest;
  std::string_view accept;
};

// True cancels the request. Own pages (qovi:) and documents are never checked; with the switch
// off the engine is not asked.
bool should_cancel(filter::Checker* checker, bool on, const PageRequest& request);

}  // namespace qovi::webext

#pragma once
// A request corpus as the filter benchmark and the profile training read it: a JSON array of
// {"url", "sourceUrl", "type"} objects, as bench/filter_gen_requests.mjs writes them.
#include <optional>
#include <string>
#include <vector>

#include "filter/request_type.h"

namespace qovi::filter {

struct CorpusRequest {
  std::string url;
  std::string source;  // the page's URL, empty when the object has none
  RequestType type;    // "other" for a type name the engine does not know
};

// A whole file's bytes; empty when it cannot be read.
std::optional<std::string> read_whole_file(const std::string& path);

// Empty on malformed JSON or an object without "url" or "type", with why in error.
std::optional<std::vector<CorpusRequest>> parse_request_corpus(const std::string& json,
                                                               std::string& error);

}  // namespace qovi::filter

/*
 * Loads a whole file into a string and turns JSON text into corpus requests, reporting failure of
 * either as an empty optional.
 */
#include "filter/training/request_corpus.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace qovi::filter {

std::optional<std::string> read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::optional<std::vector<CorpusRequest>> parse_request_corpus(const std::string& json,
                                                               std::string& error) {
  std::vector<CorpusRequest> out;
  try {
    for (const auto& r : nlohmann::json::parse(json)) {
      auto type = request_type_from_name(r.at("type").get<std::string>());
      out.push_back({r.at("url").get<std::string>(), r.value("sourceUrl", std::string{}),
                     type.value_or(RequestType::other)});
    }
  } catch (const nlohmann::json::exception& e) {
    // One bad object drops the whole corpus: what out has gathered is thrown away, so the caller
    // gets all the requests in order or none.
    error = e.what();
    return std::nullopt;
  }
  return out;
}

}  // namespace qovi::filter

// The training run of the filter engine's profile-guided build: builds the engine from lists as
// the browser does, writes its image to a file and maps it back as a web process does, and
// checks a request corpus the ways the browser and the benchmark do.
//   filter_train --requests R.json --image OUT LIST...

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "filter/engine.h"
#include "filter/filter_set.h"
#include "filter/mapped_file.h"

namespace filter = qovi::filter;

namespace {

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct OwnedRequest {
  std::string url;
  std::string source;
  filter::RequestType type;
};

std::optional<std::vector<OwnedRequest>> read_requests(const std::string& path) {
  auto text = read_file(path);
  if (!text) return std::nullopt;
  std::vector<OwnedRequest> out;
  try {
    for (const auto& r : nlohmann::json::parse(*text)) {
      auto type = filter::request_type_from_name(r.at("type").get<std::string>());
      out.push_back({r.at("url").get<std::string>(), r.value("sourceUrl", std::string{}),
                     type.value_or(filter::RequestType::other)});
    }
  } catch (const nlohmann::json::exception& e) {
    std::cerr << "filter_train: bad request file: " << e.what() << "\n";
    return std::nullopt;
  }
  return out;
}

filter::Engine build(const std::vector<std::string>& texts) {
  filter::FilterSet set;
  set.add_lines(filter::builtin_ad_rules());
  std::vector<std::string_view> views(texts.begin(), texts.end());
  set.add_texts(views);
  return filter::Engine::build(set);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 5 || args[0] != "--requests" || args[2] != "--image") {
    std::cerr << "usage: filter_train --requests R.json --image OUT LIST...\n";
    return 2;
  }
  std::vector<std::string> texts;
  for (std::size_t i = 4; i < args.size(); ++i) {
    auto text = read_file(args[i]);
    if (!text) {
      std::cerr << "filter_train: cannot read " << args[i] << "\n";
      return 1;
    }
    texts.push_back(std::move(*text));
  }
  auto requests = read_requests(args[1]);
  if (!requests) {
    std::cerr << "filter_train: cannot read " << args[1] << "\n";
    return 1;
  }
  build(texts);
  const filter::Engine engine = build(texts);
  {
    std::ofstream out(args[3], std::ios::binary);
    out.write(reinterpret_cast<const char*>(engine.image().data()),
              static_cast<std::streamsize>(engine.image().size()));
    if (!out) {
      std::cerr << "filter_train: cannot write " << args[3] << "\n";
      return 1;
    }
  }
  const filter::MappedFile image = filter::map_read_only(args[3].c_str(), true);
  filter::EngineLoad loaded = filter::Engine::load({image.bytes.get(), image.size});
  if (!loaded.engine) {
    std::cerr << "filter_train: image refused: " << loaded.error << "\n";
    return 1;
  }
  std::size_t blocked = 0;
  for (int pass = 0; pass < 3; ++pass) {
    filter::Checker checker(*loaded.engine);
    for (const auto& r : *requests) blocked += checker.check({r.url, r.source, r.type});
  }
  for (const auto& r : *requests) blocked += engine.check({r.url, r.source, r.type});
  std::cout << "filter_train: " << requests->size() << " requests, " << blocked << " blocked\n";
  return 0;
}

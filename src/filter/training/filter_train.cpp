// The training run of the filter engine's profile-guided build: builds the engine from lists as
// the browser does, writes its image to a file and maps it back as a web process does, and
// checks a request corpus the ways the browser and the benchmark do.
//   filter_train --requests R.json --image OUT LIST...

#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filter/engine.h"
#include "filter/filter_set.h"
#include "filter/mapped_file.h"
#include "filter/training/request_corpus.h"

namespace filter = qovi::filter;

namespace {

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
    auto list = filter::read_whole_file(args[i]);
    if (!list) {
      std::cerr << "filter_train: cannot read " << args[i] << "\n";
      return 1;
    }
    texts.push_back(std::move(*list));
  }
  auto text = filter::read_whole_file(args[1]);
  std::string error = "cannot read it";
  auto requests = text ? filter::parse_request_corpus(*text, error) : std::nullopt;
  if (!requests) {
    std::cerr << "filter_train: " << args[1] << ": " << error << "\n";
    return 1;
  }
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

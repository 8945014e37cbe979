// Every input line is parsed as a rule; then every line is also checked as a request URL, with
// the line before it as the page. The built engine and its loaded image must agree.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "filter/engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qovi::filter;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t lf = text.find('\n');
    lines.push_back(text.substr(0, lf));
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  FilterSet set;
  set.add_lines(lines);
  Engine built = Engine::build(set);
  EngineLoad loaded = Engine::load(built.image());
  if (!loaded.engine) std::abort();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto type = static_cast<RequestType>(lines[i].size() % 12);
    Request r{lines[i], i > 0 ? lines[i - 1] : std::string_view{}, type};
    if (built.check(r) != loaded.engine->check(r)) std::abort();
  }
  return 0;
}

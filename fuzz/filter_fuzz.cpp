// Every input line is parsed as a rule; then every line is also checked as a request URL, with
// the line before it as the page. The built engine, its loaded image and a checker over that
// image must agree.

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
  // A checker keeps the last page: every line is checked again with the first as its page.
  Checker checker(*loaded.engine);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto type = static_cast<RequestType>(lines[i].size() % 12);
    Request r{lines[i], i > 0 ? lines[i - 1] : std::string_view{}, type};
    bool decision = built.check(r);
    if (decision != loaded.engine->check(r) || decision != checker.check(r)) std::abort();
    Request again{lines[i], lines[0], type};
    if (built.check(again) != checker.check(again)) std::abort();
  }
  return 0;
}

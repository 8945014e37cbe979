// filter_bench --lists A.txt B.txt --requests R.json [--passes N] [--decisions OUT] [--image OUT]
// filter_bench --builtin-rules
// Builds the engine as the browser does (built-in rules, then the lists), loads its image as a
// web process would, checks every request, and prints one JSON line of figures. The build and
// the check each get one warm pass, then N timed ones (5 unless told); figures are medians.
// --image writes the built image, to compare the bytes two builds write.
// --builtin-rules prints the built-in rules, one a line, for a peer engine to read.
// mean_ns: checks through one Checker, in the corpus's order; fresh_mean_ns: each check on its
// own (Engine::check), nothing kept from the request before.
// kids_mean_ns: the kids-mode host check (kids mode on, seed lists) on each request's host.

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "filter/engine.h"
#include "filter/training/request_corpus.h"
#include "protection/kid_seeds.h"
#include "protection/kid_state.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace filter = qovi::filter;

struct Args {
  std::vector<std::string> lists;
  std::string requests;
  std::string decisions;
  std::string image;
  int passes = 5;
  bool builtin_rules = false;
};

std::optional<Args> parse_args(int argc, char** argv) {
  Args a;
  std::vector<std::string>* target = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--lists") {
      target = &a.lists;
    } else if (arg == "--requests" && i + 1 < argc) {
      a.requests = argv[++i];
      target = nullptr;
    } else if (arg == "--passes" && i + 1 < argc) {
      a.passes = std::max(1, std::atoi(argv[++i]));
      target = nullptr;
    } else if (arg == "--builtin-rules") {
      a.builtin_rules = true;
      target = nullptr;
    } else if (arg == "--decisions" && i + 1 < argc) {
      a.decisions = argv[++i];
      target = nullptr;
    } else if (arg == "--image" && i + 1 < argc) {
      a.image = argv[++i];
      target = nullptr;
    } else if (target != nullptr) {
      target->push_back(arg);
    } else {
      return std::nullopt;
    }
  }
  if (!a.builtin_rules && (a.lists.empty() || a.requests.empty())) return std::nullopt;
  return a;
}

std::optional<std::vector<filter::CorpusRequest>> read_requests(const std::string& text) {
  std::string error;
  auto requests = filter::parse_request_corpus(text, error);
  if (!requests) std::cerr << "filter_bench: bad request file: " << error << "\n";
  return requests;
}

double resident_mb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Built {
  filter::Engine engine;
  filter::FilterCounts counts;
};

Built build_engine(const std::vector<std::string>& texts) {
  filter::FilterSet set;
  set.add_lines(filter::builtin_ad_rules());
  std::vector<std::string_view> views(texts.begin(), texts.end());
  set.add_texts(views);
  return {filter::Engine::build(set), set.counts()};
}

// Mean nanoseconds per check over one pass with the clock read at its ends only, so that the
// clock's own cost stays out. The requests are checked in order through one Checker, as the
// browser meets them, or (fresh) each on its own, with nothing kept from the one before.
double mean_check_ns(const filter::Engine& engine,
                     const std::vector<filter::CorpusRequest>& requests, std::size_t& blocked,
                     bool fresh = false) {
  filter::Checker checker(engine);
  auto pass = Clock::now();
  blocked = static_cast<std::size_t>(
      std::count_if(requests.begin(), requests.end(), [&](const filter::CorpusRequest& r) {
        const filter::Request request{r.url, r.source, r.type};
        return fresh ? engine.check(request) : checker.check(request);
      }));
  return std::chrono::duration<double, std::nano>(Clock::now() - pass).count() /
         static_cast<double>(std::max<std::size_t>(requests.size(), 1));
}

std::string_view host_of(std::string_view url) {
  const size_t start = url.find("://");
  if (start == std::string_view::npos) return {};
  url.remove_prefix(start + 3);
  return url.substr(0, url.find_first_of(":/?#"));
}

// Mean nanoseconds per kids host check, over the hosts of the requests.
double mean_kid_check_ns(const std::vector<filter::CorpusRequest>& requests, int passes) {
  qovi::KidLists lists;
  qovi::seed_kid_lists(lists);
  const qovi::KidState state(std::move(lists), true);
  std::vector<std::string_view> hosts;
  for (const auto& r : requests) hosts.push_back(host_of(r.url));
  std::vector<double> means;
  std::size_t refused = 0;
  for (int pass = 0; pass <= passes; ++pass) {
    auto start = Clock::now();
    for (std::string_view h : hosts) refused += qovi::kid_check_host(state, h).has_value();
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    if (pass > 0) means.push_back(ns / static_cast<double>(std::max<std::size_t>(hosts.size(), 1)));
  }
  if (refused == SIZE_MAX) std::cerr << "";  // keeps the checks from being optimised away
  return median(means);
}

}  // namespace

int main(int argc, char** argv) {
  auto args = parse_args(argc, argv);
  if (!args) {
    std::cerr << "usage: filter_bench --lists A.txt [B.txt...] --requests R.json [--passes N] "
                 "[--decisions OUT] [--image OUT]\n       filter_bench --builtin-rules\n";
    return 2;
  }
  if (args->builtin_rules) {
    for (std::string_view rule : filter::builtin_ad_rules()) std::cout << rule << "\n";
    return 0;
  }
  std::vector<std::string> texts;
  for (const auto& path : args->lists) {
    auto text = filter::read_whole_file(path);
    if (!text) {
      std::cerr << "filter_bench: cannot read " << path << "\n";
      return 1;
    }
    texts.push_back(std::move(*text));
  }
  std::optional<Built> built;
  std::vector<double> build_times;
  for (int pass = 0; pass <= args->passes; ++pass) {
    built.reset();
    auto build_start = Clock::now();
    built.emplace(build_engine(texts));
    if (pass > 0) build_times.push_back(ms_since(build_start));
  }
  const filter::Engine& engine = built->engine;
  texts.clear();
  texts.shrink_to_fit();
  malloc_trim(0);
  double rss_mb = resident_mb();

  auto request_text = filter::read_whole_file(args->requests);
  auto requests = request_text ? read_requests(*request_text) : std::nullopt;
  if (!requests) return 1;
  request_text.reset();

  std::vector<std::byte> copy(engine.image().begin(), engine.image().end());
  auto load_start = Clock::now();
  filter::EngineLoad loaded = filter::Engine::load(copy);
  double load_ms = ms_since(load_start);
  if (!loaded.engine) {
    std::cerr << "filter_bench: image refused: " << loaded.error << "\n";
    return 1;
  }

  std::size_t blocked = 0;
  mean_check_ns(*loaded.engine, *requests, blocked);  // the warm pass
  std::vector<char> decisions(requests->size());
  std::vector<double> times(requests->size());
  filter::Checker checker(*loaded.engine);
  for (std::size_t i = 0; i < requests->size(); ++i) {
    const auto& r = (*requests)[i];
    auto t = Clock::now();
    bool b = checker.check({r.url, r.source, r.type});
    times[i] = std::chrono::duration<double, std::nano>(Clock::now() - t).count();
    decisions[i] = b ? '1' : '0';
  }
  for (std::size_t i = 0; i < requests->size(); ++i) {
    const auto& r = (*requests)[i];
    if (loaded.engine->check({r.url, r.source, r.type}) != (decisions[i] == '1')) {
      std::cerr << "filter_bench: the checker and the engine disagree on " << r.url << "\n";
      return 1;
    }
  }
  std::vector<double> means;
  std::vector<double> fresh_means;
  for (int pass = 0; pass < args->passes; ++pass) {
    std::size_t again = 0;
    means.push_back(mean_check_ns(pass % 2 == 0 ? engine : *loaded.engine, *requests, again));
    if (again != blocked) std::cerr << "filter_bench: built engine and image disagree\n";
    fresh_means.push_back(mean_check_ns(*loaded.engine, *requests, again, true));
  }

  std::sort(times.begin(), times.end());
  auto pct = [&](double p) {
    return times.empty()
               ? 0.0
               : times[static_cast<std::size_t>(p * static_cast<double>(times.size() - 1))];
  };
  nlohmann::json out = {
      {"build_ms", median(build_times)},
      {"passes", args->passes},
      {"image_bytes", engine.image().size()},
      {"image_load_ms", load_ms},
      {"rules", engine.rule_count()},
      {"network_rules", built->counts.network},
      {"cosmetic_rules", built->counts.cosmetic},
      {"rejected_lines", built->counts.rejected},
      {"requests", requests->size()},
      {"blocked", blocked},
      {"mean_ns", median(means)},
      {"fresh_mean_ns", median(fresh_means)},
      {"p50_ns", pct(0.5)},
      {"p99_ns", pct(0.99)},
      {"rss_mb", rss_mb},
      {"kids_mean_ns", mean_kid_check_ns(*requests, args->passes)},
  };
  std::cout << out.dump() << "\n";

  if (!args->image.empty()) {
    std::ofstream i(args->image, std::ios::binary);
    i.write(reinterpret_cast<const char*>(engine.image().data()),
            static_cast<std::streamsize>(engine.image().size()));
    if (!i) {
      std::cerr << "filter_bench: cannot write " << args->image << "\n";
      return 1;
    }
  }
  if (!args->decisions.empty()) {
    std::ofstream d(args->decisions);
    for (char c : decisions) d << c << '\n';
    if (!d) {
      std::cerr << "filter_bench: cannot write " << args->decisions << "\n";
      return 1;
    }
  }
  return 0;
}

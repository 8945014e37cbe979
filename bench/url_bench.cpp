// Mean time to parse a URL of a realistic list, to compare with other parsers on the same
// list (bench/url_node_compare.mjs). `--print FILE` writes each line's href or "failure".
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "url/serialized_host.h"
#include "url/url.h"

namespace {

// Three passes run over the same list: parse alone, parse plus href, and serialized_host straight
// from the text. time_per_url repeats each one and adds its result to a shared sink, which decides
// the exit status. With --print nothing is timed and the file is streamed instead of loaded.
std::vector<std::string> read_lines(const char* path) {
  std::vector<std::string> lines;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

// Writes one line for each input line, blank ones included, so the output can be matched to the
// input by position.
int print_hrefs(const char* path) {
  std::ifstream file(path);
  if (!file) {
    std::cerr << "url_bench: cannot read " << path << "\n";
    return 1;
  }
  for (std::string line; std::getline(file, line);) {
    auto url = qovi::url::parse(line);
    std::cout << (url ? url->href() : "failure") << "\n";
  }
  return 0;
}

// Runs pass over the list until a second has gone by; returns nanoseconds per URL.
template <typename Pass>
double time_per_url(const std::vector<std::string>& urls, Pass pass, std::size_t& sink) {
  using Clock = std::chrono::steady_clock;
  sink += pass(urls);  // warm-up
  std::size_t rounds = 0;
  auto start = Clock::now();
  Clock::duration elapsed{};
  do {
    sink += pass(urls);
    ++rounds;
    elapsed = Clock::now() - start;
  } while (elapsed < std::chrono::seconds(1));
  double ns = double(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
  // urls must not be empty, which main checks first. With 1,000 URLs and 400 rounds in one second,
  // this gives 1e9 / 400,000 = 2,500 ns.
  return ns / double(rounds * urls.size());
}

}  // namespace

int main(int argc, char** argv) {
  std::string_view first = argc > 1 ? argv[1] : "";
  if (first == "--print") {
    if (argc < 3) {
      std::cerr << "usage: url_bench --print FILE\n";
      return 2;
    }
    return print_hrefs(argv[2]);
  }
  const char* path = argc > 1 ? argv[1] : QOVI_URL_BENCH_LIST;
  std::vector<std::string> urls = read_lines(path);
  // A file that cannot be opened also ends here, as read_lines then returns an empty list.
  if (urls.empty()) {
    std::cerr << "url_bench: no URLs in " << path << "\n";
    return 1;
  }
  std::size_t sink = 0;
  double parse_ns = time_per_url(
      urls,
      [](const std::vector<std::string>& list) {
        std::size_t parsed = 0;
        // Counting the successes gives each parse a used result, so the compiler cannot discard
        // the work as dead.
        for (const auto& u : list) parsed += qovi::url::parse(u).has_value();
        return parsed;
      },
      sink);
  double href_ns = time_per_url(
      urls,
      [](const std::vector<std::string>& list) {
        std::size_t bytes = 0;
        for (const auto& u : list) {
          if (auto url = qovi::url::parse(u)) bytes += url->href().size();
        }
        return bytes;
      },
      sink);
  double host_ns = time_per_url(
      urls,
      [](const std::vector<std::string>& list) {
        std::size_t bytes = 0;
        for (const auto& u : list) bytes += qovi::url::serialized_host(u).size();
        return bytes;
      },
      sink);
  std::printf("%zu URLs from %s\n", urls.size(), path);
  std::printf("parse:          %.1f ns per URL\n", parse_ns);
  std::printf("parse + href:   %.1f ns per URL\n", href_ns);
  std::printf("serialized_host: %.1f ns per URL\n", host_ns);
  // Reading sink here makes the passes' totals count; it is 0 when no pass produced anything.
  return sink == 0 ? 1 : 0;
}

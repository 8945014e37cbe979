#pragma once

// The network filter engine for EasyList-syntax lists.
//
// Build: FilterSet gathers list lines (the built-in rules first, then the lists); Engine::build
// lays the network rules out as one flat image and queries that image, so the browser and the
// web processes (Engine::load over the same bytes) run one matcher.
//
// What a rule means here, where the lists leave room:
// - Patterns match the serialised URL case-blind ("match-case" makes them exact); "||" starts
//   at a label of the URL's host; "^" is one character other than a letter, digit or "_-.%", or
//   the end of the URL; "|" anchors only at either end of a pattern and is itself inside it;
//   "/.../" is an RE2 expression, searched anywhere in the URL.
// - A line with an option this engine does not know (method=, badfilter, a rewrite= to an
//   address, ...) or a malformed one is rejected whole: a rule is never read more widely than
//   written.
// - Only "blocked or not" is answered: "redirect=" and "rewrite=abp-resource:" rules block, their
//   replacement ignored; "redirect-rule=" only replaces what another rule blocks and blocks
//   nothing; an exception naming a redirect lifts only the redirect, so it excepts nothing.
// - Frames and pages are never blocked: a check of type document or subdocument answers "not
//   blocked", and block rules lose those types ("$subdocument" alone, "$document" alone, "$popup"
//   and "$webrtc" alone then match nothing). Block rules with "csp=", "generichide", "elemhide"
//   or "genericblock" act elsewhere and match nothing; so do exceptions carrying only those
//   options or "popup".
// - "@@...$document" matched against the page URL excepts every request of that page, even an
//   "important" block; "@@...$genericblock" there lifts the block rules without an included
//   domain. "important" block rules beat request exceptions.
// - third-party compares registrable domains (libpsl's built-in list; an IP literal or a public
//   suffix is its own site). domain= is decided by the most specific of the page host and its
//   parents found in the list; a list of "~" entries only matches everywhere else.
// - A page URL that is empty or has no host is an unknown site: rules with third-party,
//   ~third-party or an included domain do not match there; a negation-only list does.
// - Cosmetic rules are counted and dropped: only the network check exists.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "filter/filter_set.h"
#include "filter/image_format.h"
#include "filter/request_type.h"

namespace re2 {
class RE2;
}
struct psl_ctx_st;

namespace qovi::filter {

struct Request {
  std::string_view url;         // serialised URL of the request
  std::string_view source_url;  // serialised URL of the page that issued it; may be empty
  RequestType type = RequestType::other;
};

// Fails on an empty URL or an unknown type name; the caller then lets the request pass.
std::optional<Request> make_request(std::string_view url, std::string_view source_url,
                                    std::string_view type_name);

struct EngineLoad;

class Engine {
 public:
  // Builds from the gathered rules. Never fails: every rule in a FilterSet was checked by the
  // parser, regexes included.
  static Engine build(const FilterSet& set);
  // Queries an image written by image() here or in another process. The bytes are checked
  // and must outlive the engine; nothing is copied.
  static EngineLoad load(std::span<const std::byte> image);

  Engine(Engine&&) noexcept;
  Engine& operator=(Engine&&) noexcept;
  ~Engine();

  // Blocked or not, exceptions applied. Allocates nothing.
  bool check(const Request& request) const noexcept;

  // The serialised engine, ready to be written to a file or shared memory.
  std::span<const std::byte> image() const { return image_; }
  std::size_t rule_count() const {
    return header_.rules.count - header_.typed_copies + header_.solo_rules;
  }

 private:
  Engine() = default;
  std::vector<std::byte> owned_;
  std::span<const std::byte> image_;
  image::Header header_{};
  std::vector<std::shared_ptr<const re2::RE2>> regexes_;
  const psl_ctx_st* psl_ = nullptr;

  friend class Matcher;
  friend struct ImageReader;
};

class PageMemo;

// Checks requests one after another for one engine, keeping what it worked out of the last
// request's page for the next one from the same page: a page's requests mostly come together.
// Answers as Engine::check does. One thread at a time.
class Checker {
 public:
  explicit Checker(const Engine& engine);
  Checker(Checker&&) noexcept;
  ~Checker();

  // Allocates nothing.
  bool check(const Request& request) noexcept;

 private:
  const Engine& engine_;
  std::unique_ptr<PageMemo> memo_;
};

struct EngineLoad {
  std::optional<Engine> engine;
  std::string error;  // why the image was refused, when engine is empty
};

}  // namespace qovi::filter

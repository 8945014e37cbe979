/*
 * Wraps the parser and turns its records back into text. Input is first stripped of tabs and
 * newlines, then the parser fills a Url, which is handed out only if the run succeeds; the host
 * setters send their value through the same parser with a state override. The getters rebuild
 * strings from the stored parts on demand, so nothing serialised is cached or can go stale after a
 * setter.
 */
#include "url/url.h"

#include "url/parser.h"

namespace qovi::url {

namespace {

// Without the cast, bytes from 0x80 up would be negative where char is signed, pass this test and
// be trimmed off the ends of UTF-8 text.
bool is_c0_or_space(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}
bool is_tab_or_newline(char c) {
  return c == '\t' || c == '\n' || c == '\r';
}

// The parser never sees tabs and newlines; most inputs have none, so no copy is made then.
std::string_view without_tabs_and_newlines(std::string_view input, std::string& storage) {
  // Branch-free so that the compiler vectorises the scan.
  bool any = false;
  for (char c : input) any |= (c == '\t') | (c == '\n') | (c == '\r');
  // The result points into either input or storage, so both must outlive it. Callers keep storage
  // in a local that lasts through the parser run.
  if (!any) return input;
  storage.reserve(input.size());
  for (char c : input) {
    if (!is_tab_or_newline(c)) storage += c;
  }
  return storage;
}

std::string_view trim_c0_and_space(std::string_view input) {
  while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
  return input;
}

// Unlike parse(), this trims nothing, so spaces around the value reach the parser. A URL with an
// opaque path is turned away before the parser can touch it.
bool set_host_with(Url& url, std::string_view value, ParserState state) {
  if (url.has_opaque_path()) return false;
  std::string storage;
  return UrlParser::run(without_tabs_and_newlines(value, storage), nullptr, url, state);
}

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

// "file" is special yet has no default port, so it gets nullopt just as unknown schemes do.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

std::optional<Url> parse(std::string_view input, const Url* base) {
  std::string unused;
  return parse(input, base, unused);
}

std::optional<Url> parse(std::string_view input, const Url* base, std::string& failure) {
  std::string storage;
  // Trimming first means a newline at the end of the input, the common case for text read by line,
  // costs no copy.
  std::string_view text = without_tabs_and_newlines(trim_c0_and_space(input), storage);
  std::optional<Url> url(std::in_place);
  if (!UrlParser::run(text, base, *url, std::nullopt, &failure)) url.reset();
  return url;
}

std::string Url::href() const {
  std::string out;
  out.reserve(scheme_.size() + username_.size() + password_.size() + path_.size() + 8 +
              (host_ ? host_->size() : 0) + (query_ ? query_->size() : 0) +
              (fragment_ ? fragment_->size() : 0));
  out += scheme_;
  out += ':';
  if (host_) {
    out += "//";
    if (has_credentials()) {
      out += username_;
      // An empty password drops its colon, giving "u@", while an empty username with a password
      // gives ":p@".
      if (!password_.empty()) {
        out += ':';
        out += password_;
      }
      out += '@';
    }
    out += *host_;
    if (port_) {
      out += ':';
      out += std::to_string(*port_);
    }
  } else if (!opaque_path_ && path_.size() > 1 && path_[0] == '/' && path_[1] == '/') {
    // "/." keeps an empty first segment from reading as an authority on the next parse.
    out += "/.";
  }
  out += path_;
  if (query_) {
    out += '?';
    out += *query_;
  }
  if (fragment_) {
    out += '#';
    out += *fragment_;
  }
  return out;
}

std::string Url::host() const {
  if (!host_) return {};
  return port_ ? *host_ + ':' + std::to_string(*port_) : *host_;
}

std::string Url::search() const {
  return query_ && !query_->empty() ? '?' + *query_ : std::string{};
}

std::string Url::hash() const {
  return fragment_ && !fragment_->empty() ? '#' + *fragment_ : std::string{};
}

// The view points into this object's own string and must not be used after the Url is changed or
// destroyed.
std::optional<std::string_view> Url::query() const {
  if (!query_) return std::nullopt;
  return std::string_view(*query_);
}

std::optional<std::string_view> Url::fragment() const {
  if (!fragment_) return std::nullopt;
  return std::string_view(*fragment_);
}

Origin Url::origin() const {
  if (scheme_ == "blob") {
    // The origin of a blob URL is that of the URL in its path, for http(s) only.
    auto inner = parse(path_);
    // The recursion goes one level at most, because the inner scheme is http or https and never
    // blob. A path that fails to parse gives an opaque origin.
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
    return Origin::opaque();
  }
  // The port is passed on as stored, so an absent one stays absent rather than being filled in
  // from default_port().
  if (special_ && scheme_ != "file") return Origin::tuple(scheme_, host_.value_or(""), port_);
  return Origin::opaque();
}

bool Url::set_host(std::string_view value) {
  return set_host_with(*this, value, ParserState::host);
}

bool Url::set_hostname(std::string_view value) {
  return set_host_with(*this, value, ParserState::hostname);
}

}  // namespace qovi::url

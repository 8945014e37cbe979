/*
 * Parses a URL, alone or against a base, with a state machine that writes straight into the target
 * Url. run() hands the byte at p_ to step(), which passes it to the code for state_; this may move
 * p_, change state_ and report whether to go on. p_ grows by one after each step, so a state that
 * wants the next one to see the same byte steps p_ back first. The end of the input is a step of
 * its own, in which a state completes its work. buffer_ holds text collected across steps.
 */
#include "url/parser.h"

#include <string>

#include "url/percent_encode.h"

namespace qovi::url {

namespace {

// Outside the range 0 to 255 that at() gives for real bytes, so a NUL in the input is not taken
// for the end.
constexpr int kEof = -1;

// done ends the run early with success; it is returned only under a state override, once the one
// component is set.
enum class Step : std::uint8_t { next, failure, done };

bool is_alpha(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(int c) {
  return c >= '0' && c <= '9';
}
char lower(int c) {
  return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
}

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && s[1] == ':';
}
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  // The pair must be a whole segment: "C:/x" and "C|" qualify, "C:x" does not.
  return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

// The first segment of a serialised (non-opaque) path.
std::string_view first_segment(std::string_view path) {
  if (path.empty()) return {};
  // The search starts behind the leading slash: "/C:/dir" finds the slash at 3 and gives "C:".
  std::size_t end = path.find('/', 1);
  return path.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
}

// Only s is lowercased, so lower_text must already be in lower case.
bool equals_lower(std::string_view s, std::string_view lower_text) {
  if (s.size() != lower_text.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (lower(static_cast<unsigned char>(s[i])) != lower_text[i]) return false;
  }
  return true;
}
bool is_single_dot(std::string_view s) {
  return s == "." || equals_lower(s, "%2e");
}
bool is_double_dot(std::string_view s) {
  // An escaped dot counts as a dot, so "%2E%2e" climbs one level just as ".." does.
  return s == ".." || equals_lower(s, ".%2e") || equals_lower(s, "%2e.") ||
         equals_lower(s, "%2e%2e");
}

}  // namespace

// One run of the state machine; the members are the algorithm's variables.
class ParserRun {
 public:
  ParserRun(std::string_view input, const Url* base, Url& url,
            std::optional<ParserState> state_override)
      : in_(input), base_(base), url_(url), override_(state_override) {
    // Without an override the whole URL is parsed; with one, the run starts in the middle, on a
    // Url that is already filled in.
    state_ = override_.value_or(ParserState::scheme_start);
  }

  bool run();
  const char* failure() const { return failure_; }

 private:
  Step fail(const char* why) {
    failure_ = why;
    return Step::failure;
  }
  int at(std::ptrdiff_t i) const {
    // Any index is allowed, so states can look ahead freely. The cast matters: as a signed char,
    // byte 0xFF would be -1 and look like the end.
    return i >= 0 && i < size() ? static_cast<unsigned char>(in_[std::size_t(i)]) : kEof;
  }
  std::ptrdiff_t size() const { return static_cast<std::ptrdiff_t>(in_.size()); }
  std::string_view remaining_from(std::ptrdiff_t i) const {
    return i < size() ? in_.substr(std::size_t(i)) : std::string_view{};
  }
  bool special() const { return url_.special_; }
  bool is_file() const { return url_.scheme_ == "file"; }
  bool is_authority_end(int c) const {
    return c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\');
  }

  // Each segment brings its own leading slash, so an empty segment is what gives a path its final
  // "/".
  void append_segment(std::string_view segment) {
    url_.path_ += '/';
    url_.path_ += segment;
  }
  void shorten_path();
  bool set_host(std::string_view text);
  // Uses base_ without a test, so the relative states need a base; scheme() and no_scheme() check
  // for one before they choose them.
  void copy_authority_from_base() {
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.host_kind_ = base_->host_kind_;
    url_.port_ = base_->port_;
  }
  void start_query() {
    // Makes the query present even if nothing follows the "?", and drops one copied from the base.
    url_.query_.emplace();
    state_ = ParserState::query;
  }
  void start_fragment() {
    url_.fragment_.emplace();
    state_ = ParserState::fragment;
  }

  Step step(int c);
  Step scheme_start(int c);
  Step scheme(int c);
  Step no_scheme(int c);
  Step relative(int c);
  Step relative_slash(int c);
  Step authority(int c);
  Step host(int c);
  Step port(int c);
  Step file(int c);
  Step file_slash(int c);
  Step file_host(int c);
  Step path_start(int c);
  Step path(int c);
  Step opaque_path(int c);
  Step query(int c);

  std::string_view in_;
  const Url* base_;
  Url& url_;
  std::optional<ParserState> override_;
  ParserState state_;
  std::ptrdiff_t p_ = 0;
  std::string buffer_;
  // The message for states that return failure without going through fail().
  const char* failure_ = "adresse mal formée";
};

void ParserRun::shorten_path() {
  std::string& path = url_.path_;
  // A file path that is just a drive letter is not shortened: "/C:/a" becomes "/C:" and then stays
  // so, while "/a" becomes empty.
  if (is_file() && !path.empty() && path.find('/', 1) == std::string::npos &&
      is_normalized_windows_drive_letter(first_segment(path))) {
    return;
  }
  std::size_t slash = path.rfind('/');
  if (slash != std::string::npos) path.resize(slash);
}

bool ParserRun::set_host(std::string_view text) {
  // The scheme decides how the host is read, so special_ must be set before this. When parsing
  // fails, the old host is kept.
  auto parsed = parse_host(text, !special());
  if (!parsed) return false;
  url_.host_ = std::move(parsed->text);
  url_.host_kind_ = parsed->kind;
  return true;
}

bool ParserRun::run() {
  for (p_ = 0;; ++p_) {
    Step result = step(at(p_));
    if (result == Step::failure) return false;
    if (result == Step::done) return true;
    // Tested after the step, so that the end is handled once by the current state. If that state
    // stepped p_ back, the loop goes on and the next state sees the end as well.
    if (p_ >= size()) return true;
  }
}

Step ParserRun::step(int c) {
  switch (state_) {
    case ParserState::scheme_start:
      return scheme_start(c);
    case ParserState::scheme:
      return scheme(c);
    case ParserState::no_scheme:
      return no_scheme(c);
    case ParserState::special_relative_or_authority:
      // The scheme is the same as the base's: "//" starts a new authority, and anything else, as
      // in "https:page", is relative to the base.
      if (c == '/' && at(p_ + 1) == '/') {
        state_ = ParserState::special_authority_ignore_slashes;
        ++p_;
      } else {
        state_ = ParserState::relative;
        --p_;
      }
      return Step::next;
    case ParserState::path_or_authority:
      // c is the byte after the first slash, which scheme() skipped. In "foo:/bar" the path state
      // starts at "b", and append_segment puts the slash back.
      if (c == '/') {
        state_ = ParserState::authority;
      } else {
        state_ = ParserState::path;
        --p_;
      }
      return Step::next;
    case ParserState::relative:
      return relative(c);
    case ParserState::relative_slash:
      return relative_slash(c);
    case ParserState::special_authority_slashes:
      state_ = ParserState::special_authority_ignore_slashes;
      // Missing slashes are tolerated in special URLs: "https:host" without a matching base goes
      // on to the authority too.
      if (c == '/' && at(p_ + 1) == '/') {
        ++p_;
      } else {
        --p_;
      }
      return Step::next;
    case ParserState::special_authority_ignore_slashes:
      if (c != '/' && c != '\\') {
        state_ = ParserState::authority;
        --p_;
      }
      return Step::next;
    case ParserState::authority:
      return authority(c);
    case ParserState::host:
    case ParserState::hostname:
      return host(c);
    case ParserState::port:
      return port(c);
    case ParserState::file:
      return file(c);
    case ParserState::file_slash:
      return file_slash(c);
    case ParserState::file_host:
      return file_host(c);
    case ParserState::path_start:
      return path_start(c);
    case ParserState::path:
      return path(c);
    case ParserState::opaque_path:
      return opaque_path(c);
    case ParserState::query:
      return query(c);
    case ParserState::fragment:
      if (c != kEof) {
        percent_encode_append(*url_.fragment_, remaining_from(p_), EncodeSet::fragment);
        // Stops on the last byte, so that the next step is the end of the input.
        p_ = size() - 1;
      }
      return Step::next;
  }
  return Step::failure;
}

Step ParserRun::scheme_start(int c) {
  if (is_alpha(c)) {
    buffer_ += lower(c);
    state_ = ParserState::scheme;
    return Step::next;
  }
  if (override_) return Step::failure;
  state_ = ParserState::no_scheme;
  --p_;
  return Step::next;
}

Step ParserRun::scheme(int c) {
  if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
    buffer_ += lower(c);
    return Step::next;
  }
  if (c == ':') {
    url_.scheme_ = std::move(buffer_);
    // A string that was moved from has no defined content, and later states expect an empty
    // buffer.
    buffer_.clear();
    url_.special_ = is_special_scheme(url_.scheme_);
    // "file" has to be tested before special(), which its states do not go through.
    if (is_file()) {
      state_ = ParserState::file;
    } else if (special() && base_ != nullptr && base_->scheme_ == url_.scheme_) {
      state_ = ParserState::special_relative_or_authority;
    } else if (special()) {
      state_ = ParserState::special_authority_slashes;
    } else if (at(p_ + 1) == '/') {
      state_ = ParserState::path_or_authority;
      ++p_;
    } else {
      url_.opaque_path_ = true;
      state_ = ParserState::opaque_path;
    }
    return Step::next;
  }
  if (override_) return Step::failure;
  buffer_.clear();
  state_ = ParserState::no_scheme;
  // There was no scheme after all, as in "foo/bar": the increment in run() brings p_ to 0 and the
  // text is read again from the start.
  p_ = -1;
  return Step::next;
}

Step ParserRun::no_scheme(int c) {
  // A base with an opaque path has nothing to resolve against, so only a bare fragment can be
  // applied to it.
  if (base_ == nullptr || (base_->opaque_path_ && c != '#')) return fail("schéma manquant");
  if (base_->opaque_path_) {
    url_.scheme_ = base_->scheme_;
    url_.special_ = base_->special_;
    url_.path_ = base_->path_;
    url_.opaque_path_ = true;
    url_.query_ = base_->query_;
    start_fragment();
  } else {
    state_ = base_->scheme_ == "file" ? ParserState::file : ParserState::relative;
    --p_;
  }
  return Step::next;
}

Step ParserRun::relative(int c) {
  url_.scheme_ = base_->scheme_;
  url_.special_ = base_->special_;
  if (c == '/' || (special() && c == '\\')) {
    state_ = ParserState::relative_slash;
    return Step::next;
  }
  copy_authority_from_base();
  url_.path_ = base_->path_;
  url_.query_ = base_->query_;
  if (c == '?') {
    start_query();
  } else if (c == '#') {
    start_fragment();
  } else if (c != kEof) {
    // A new path drops the base's query and last segment: "c" against "/a/b" shortens the path to
    // "/a" and ends as "/a/c". "?" replaces just the query, and "#" or an empty input keeps it.
    url_.query_.reset();
    shorten_path();
    state_ = ParserState::path;
    --p_;
  }
  return Step::next;
}

Step ParserRun::relative_slash(int c) {
  if (special() && (c == '/' || c == '\\')) {
    state_ = ParserState::special_authority_ignore_slashes;
  } else if (c == '/') {
    state_ = ParserState::authority;
  } else {
    // A single slash keeps the base's authority but not its path, which starts empty here.
    copy_authority_from_base();
    state_ = ParserState::path;
    --p_;
  }
  return Step::next;
}

Step ParserRun::authority(int c) {
  // The userinfo runs to the last "@" of the authority; every earlier "@" is encoded.
  std::ptrdiff_t start = p_;
  std::ptrdiff_t end = start;
  std::ptrdiff_t last_at = -1;
  for (int ch = c; !is_authority_end(ch); ch = at(++end)) {
    if (ch == '@') last_at = end;
  }
  if (last_at < 0) {
    // There is no userinfo, so the host state reads the same text from its beginning.
    p_ = start - 1;
  } else {
    if (last_at + 1 == end) return fail("hôte manquant");
    std::string_view userinfo = in_.substr(std::size_t(start), std::size_t(last_at - start));
    // The first colon splits the two: "u:p:q" has the user "u" and all of "p:q" as its password.
    std::size_t colon = userinfo.find(':');
    percent_encode_append(url_.username_, userinfo.substr(0, colon), EncodeSet::userinfo);
    if (colon != std::string_view::npos) {
      percent_encode_append(url_.password_, userinfo.substr(colon + 1), EncodeSet::userinfo);
    }
    // The next step starts just behind the "@".
    p_ = last_at;
  }
  state_ = ParserState::host;
  return Step::next;
}

Step ParserRun::host(int c) {
  if (override_ && is_file()) {
    // A file host follows its own rules even when only the host is being set, so the same byte
    // goes to that state.
    --p_;
    state_ = ParserState::file_host;
    return Step::next;
  }
  std::ptrdiff_t start = p_;
  bool inside_brackets = false;
  // A colon inside brackets belongs to an IPv6 address: in "[::1]:80" only the last one ends the
  // host.
  for (int ch = c; !is_authority_end(ch) && !(ch == ':' && !inside_brackets); ch = at(++p_)) {
    if (ch == '[') inside_brackets = true;
    if (ch == ']') inside_brackets = false;
  }
  std::string_view text = in_.substr(std::size_t(start), std::size_t(p_ - start));
  if (at(p_) == ':') {
    if (text.empty()) return fail("hôte manquant");
    // When only the hostname is being set, a port is refused rather than ignored.
    if (override_ == ParserState::hostname) return Step::failure;
    if (!set_host(text)) return fail("hôte invalide");
    state_ = ParserState::port;
    return Step::next;
  }
  // The byte that ended the host is left for path_start.
  --p_;
  if (special() && text.empty()) return fail("hôte manquant");
  // Credentials or a port need a host, so it cannot be emptied while the URL has either.
  if (override_ && text.empty() && (url_.has_credentials() || url_.port_)) {
    return Step::failure;
  }
  if (!set_host(text)) return fail("hôte invalide");
  state_ = ParserState::path_start;
  return override_ ? Step::done : Step::next;
}

Step ParserRun::port(int c) {
  if (is_digit(c)) {
    buffer_ += static_cast<char>(c);
    return Step::next;
  }
  // Under an override any other byte ends the number, so "80abc" sets port 80; in a full parse it
  // is an error.
  if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\') || override_) {
    if (!buffer_.empty()) {
      std::uint32_t value = 0;
      for (char d : buffer_) {
        value = value * 10 + std::uint32_t(d - '0');
        // Checked at each digit, so value cannot overflow however long the text is; leading zeros
        // are accepted.
        if (value > 65535) return fail("port hors limites");
      }
      auto number = static_cast<std::uint16_t>(value);
      // The scheme's default port is stored as no port, so an https URL with ":443" is the same as
      // one without it.
      url_.port_ = default_port(url_.scheme_) == number ? std::nullopt
                                                        : std::optional<std::uint16_t>(number);
      buffer_.clear();
    }
    if (override_) return Step::done;
    state_ = ParserState::path_start;
    --p_;
    return Step::next;
  }
  return fail("port invalide");
}

Step ParserRun::file(int c) {
  url_.scheme_ = "file";
  url_.special_ = true;
  // A file URL has a host that is present but empty, unless the base or the text gives another.
  url_.host_.emplace();
  url_.host_kind_ = HostKind::empty;
  if (c == '/' || c == '\\') {
    state_ = ParserState::file_slash;
    return Step::next;
  }
  if (base_ == nullptr || base_->scheme_ != "file") {
    state_ = ParserState::path;
    --p_;
    return Step::next;
  }
  url_.host_ = base_->host_;
  url_.host_kind_ = base_->host_kind_;
  url_.path_ = base_->path_;
  url_.query_ = base_->query_;
  if (c == '?') {
    start_query();
  } else if (c == '#') {
    start_fragment();
  } else if (c != kEof) {
    url_.query_.reset();
    if (!starts_with_windows_drive_letter(remaining_from(p_))) {
      shorten_path();
    } else {
      // A drive letter in the text replaces the whole base path instead of being added to it.
      url_.path_.clear();
    }
    state_ = ParserState::path;
    --p_;
  }
  return Step::next;
}

Step ParserRun::file_slash(int c) {
  if (c == '/' || c == '\\') {
    state_ = ParserState::file_host;
    return Step::next;
  }
  if (base_ != nullptr && base_->scheme_ == "file") {
    url_.host_ = base_->host_;
    url_.host_kind_ = base_->host_kind_;
    if (!starts_with_windows_drive_letter(remaining_from(p_))) {
      std::string_view first = first_segment(base_->path_);
      // A path from the root stays on the base's drive: "/b" against "/C:/a" gives "/C:/b". A
      // drive letter in the text takes its place.
      if (is_normalized_windows_drive_letter(first)) append_segment(first);
    }
  }
  state_ = ParserState::path;
  --p_;
  return Step::next;
}

Step ParserRun::file_host(int c) {
  if (c != kEof && c != '/' && c != '\\' && c != '?' && c != '#') {
    buffer_ += static_cast<char>(c);
    return Step::next;
  }
  --p_;
  if (!override_ && is_windows_drive_letter(buffer_)) {
    state_ = ParserState::path;
    return Step::next;
  }
  if (buffer_.empty()) {
    url_.host_.emplace();
    url_.host_kind_ = HostKind::empty;
    if (override_) return Step::done;
    state_ = ParserState::path_start;
    return Step::next;
  }
  if (!set_host(buffer_)) return fail("hôte invalide");
  if (*url_.host_ == "localhost") {
    url_.host_->clear();
    url_.host_kind_ = HostKind::empty;
  }
  if (override_) return Step::done;
  buffer_.clear();
  state_ = ParserState::path_start;
  return Step::next;
}

Step ParserRun::path_start(int c) {
  if (special()) {
    state_ = ParserState::path;
    if (c != '/' && c != '\\') --p_;
  } else if (!override_ && c == '?') {
    start_query();
  } else if (!override_ && c == '#') {
    start_fragment();
  } else if (c != kEof) {
    state_ = ParserState::path;
    if (c != '/') --p_;
  } else if (override_ && !url_.host_) {
    // Setting an empty path on a URL without a host stores "/".
    append_segment("");
  }
  return Step::next;
}

Step ParserRun::path(int c) {
  auto ends_segment = [this](int ch) {
    return ch == kEof || ch == '/' || (special() && ch == '\\') ||
           (!override_ && (ch == '?' || ch == '#'));
  };
  if (!ends_segment(c)) {
    std::ptrdiff_t start = p_;
    while (!ends_segment(at(p_ + 1))) ++p_;
    // A whole run is encoded at once. p_ stays on its last byte, so the next step sees the
    // delimiter with the segment complete in buffer_.
    percent_encode_append(buffer_, in_.substr(std::size_t(start), std::size_t(p_ - start + 1)),
                          EncodeSet::path);
    return Step::next;
  }
  bool slash = c == '/' || (special() && c == '\\');
  if (is_double_dot(buffer_)) {
    shorten_path();
    // If no slash follows, the path must still end in one: "/a/.." shortens to nothing and becomes
    // "/". With a slash, as in "/a/../b", the next segment adds it.
    if (!slash) append_segment("");
  } else if (is_single_dot(buffer_)) {
    if (!slash) append_segment("");
  } else {
    // Only the first segment of a file path can be a drive, and "C|" is stored as "C:", the form
    // that shorten_path protects.
    if (is_file() && url_.path_.empty() && is_windows_drive_letter(buffer_)) buffer_[1] = ':';
    append_segment(buffer_);
  }
  buffer_.clear();
  if (c == '?') start_query();
  if (c == '#') start_fragment();
  return Step::next;
}

Step ParserRun::opaque_path(int c) {
  if (c == '?') {
    start_query();
  } else if (c == '#') {
    start_fragment();
  } else if (c == ' ') {
    int next = at(p_ + 1);
    // A space is encoded only right before "?" or "#", where it would end the path; others are
    // kept. For this look ahead, the loop below stops at each space.
    url_.path_ += next == '?' || next == '#' ? "%20" : " ";
  } else if (c != kEof) {
    std::ptrdiff_t start = p_;
    for (int ch = at(p_ + 1); ch != kEof && ch != '?' && ch != '#' && ch != ' '; ch = at(p_ + 1)) {
      ++p_;
    }
    percent_encode_append(url_.path_, in_.substr(std::size_t(start), std::size_t(p_ - start + 1)),
                          EncodeSet::c0_control);
  }
  return Step::next;
}

Step ParserRun::query(int c) {
  if ((!override_ && c == '#') || c == kEof) {
    if (c == '#') start_fragment();
    return Step::next;
  }
  // When only the query is being set, "#" is part of it and the whole rest is taken.
  std::size_t end = override_ ? in_.size() : in_.find('#', std::size_t(p_));
  if (end == std::string_view::npos) end = in_.size();
  percent_encode_append(*url_.query_, in_.substr(std::size_t(p_), end - std::size_t(p_)),
                        special() ? EncodeSet::special_query : EncodeSet::query);
  // Back on the last byte taken, so that the next step sees the "#" or the end.
  p_ = static_cast<std::ptrdiff_t>(end) - 1;
  return Step::next;
}

// url is changed in place, so a failed run can leave it half written: with port 99999 the scheme
// and host are already set when the port fails. Callers that need the old value must keep a copy.
// failure is written only when the run fails.
bool UrlParser::run(std::string_view input, const Url* base, Url& url,
                    std::optional<ParserState> state_override, std::string* failure) {
  ParserRun parser(input, base, url, state_override);
  if (parser.run()) return true;
  if (failure) *failure = parser.failure();
  return false;
}

}  // namespace qovi::url

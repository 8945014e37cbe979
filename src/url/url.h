#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "url/host.h"
#include "url/origin.h"

namespace qovi::url {

class UrlParser;
class ParserRun;

// A parsed URL record. Only parse() makes one, so every Url is valid.
class Url {
 public:
  std::string href() const;
  // Getters shaped like those of the web's URL class ("https:", "?q", "#top", "8080").
  std::string protocol() const { return scheme_ + ':'; }
  std::string_view scheme() const { return scheme_; }
  std::string_view username() const { return username_; }
  std::string_view password() const { return password_; }
  std::string host() const;
  std::string_view hostname() const { return host_ ? std::string_view(*host_) : ""; }
  std::string port() const { return port_ ? std::to_string(*port_) : std::string{}; }
  std::string_view pathname() const { return path_; }
  std::string search() const;
  std::string hash() const;
  Origin origin() const;

  // Raw parts: null host, query and fragment differ from empty ones.
  bool has_host() const { return host_.has_value(); }
  HostKind host_kind() const { return host_kind_; }
  std::optional<std::uint16_t> port_number() const { return port_; }
  std::optional<std::string_view> query() const;
  std::optional<std::string_view> fragment() const;
  bool has_opaque_path() const { return opaque_path_; }
  bool is_special() const { return special_; }
  bool has_credentials() const { return !username_.empty() || !password_.empty(); }

  // The host setters of the URL class: ignored for opaque paths and on parse failure
  // (then false); "host" also takes a port, "hostname" does not.
  bool set_host(std::string_view value);
  bool set_hostname(std::string_view value);

 private:
  friend class UrlParser;
  friend class ParserRun;
  class ParserRun;
  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<std::string> host_;
  std::optional<std::uint16_t> port_;
  // The serialised path: "/a/b" for a list of segments, the text itself for an opaque path.
  std::string path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
  HostKind host_kind_ = HostKind::empty;
  bool opaque_path_ = false;
  bool special_ = false;
};

// Parses input against an optional base; nullopt is the parse failure.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);
// The same, with the parser's reason for a failure in failure.
std::optional<Url> parse(std::string_view input, const Url* base, std::string& failure);

// The port a special scheme implies, if any.
std::optional<std::uint16_t> default_port(std::string_view scheme);
bool is_special_scheme(std::string_view scheme);

}  // namespace qovi::url

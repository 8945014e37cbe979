#pragma once
// The table of page commands. Each module adds its own commands next to their bodies; the
// dispatcher only decodes, checks the caller and runs.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/result.h"

namespace qovi {

class App;

enum class ArgType {
  Integer,   // signed 64-bit JSON integer
  Unsigned,  // JSON integer 0 .. 2^64-1
  Number,    // any JSON number, as a double
  Boolean,
  Text,
  TextOrNull,  // null and a missing key both give no value
  NumberOrNull,
  BooleanOrNull,
  TextListOrNull,  // an array of strings
  UnsignedMap,     // an object of unsigned integers
};

struct ArgSpec {
  std::string key;
  ArgType type;
};

namespace arg {
inline ArgSpec integer(std::string key) {
  return {std::move(key), ArgType::Integer};
}
inline ArgSpec unsigned_int(std::string key) {
  return {std::move(key), ArgType::Unsigned};
}
inline ArgSpec number(std::string key) {
  return {std::move(key), ArgType::Number};
}
inline ArgSpec boolean(std::string key) {
  return {std::move(key), ArgType::Boolean};
}
inline ArgSpec text(std::string key) {
  return {std::move(key), ArgType::Text};
}
inline ArgSpec text_or_null(std::string key) {
  return {std::move(key), ArgType::TextOrNull};
}
inline ArgSpec number_or_null(std::string key) {
  return {std::move(key), ArgType::NumberOrNull};
}
inline ArgSpec boolean_or_null(std::string key) {
  return {std::move(key), ArgType::BooleanOrNull};
}
inline ArgSpec text_list_or_null(std::string key) {
  return {std::move(key), ArgType::TextListOrNull};
}
inline ArgSpec unsigned_map(std::string key) {
  return {std::move(key), ArgType::UnsignedMap};
}
}  // namespace arg

using ArgValue = std::variant<std::monostate, int64_t, uint64_t, double, bool, std::string,
                              std::vector<std::string>, std::map<std::string, uint64_t>>;

// Decoded arguments, by key. A body only reads keys its table entry declares.
class Args {
 public:
  void set(const std::string& key, ArgValue value) { values_[key] = std::move(value); }

  int64_t integer(const std::string& key) const { return std::get<int64_t>(at(key)); }
  uint64_t unsigned_int(const std::string& key) const { return std::get<uint64_t>(at(key)); }
  double number(const std::string& key) const { return std::get<double>(at(key)); }
  bool boolean(const std::string& key) const { return std::get<bool>(at(key)); }
  const std::string& text(const std::string& key) const { return std::get<std::string>(at(key)); }
  std::optional<std::string> text_or_null(const std::string& key) const;
  std::optional<double> number_or_null(const std::string& key) const;
  std::optional<bool> boolean_or_null(const std::string& key) const;
  std::optional<std::vector<std::string>> text_list_or_null(const std::string& key) const;
  const std::map<std::string, uint64_t>& unsigned_map(const std::string& key) const {
    return std::get<std::map<std::string, uint64_t>>(at(key));
  }

 private:
  const ArgValue& at(const std::string& key) const { return values_.at(key); }
  std::map<std::string, ArgValue> values_;
};

// What a body knows of its call beyond its arguments.
struct CallContext {
  App& app;
  std::string caller;  // label of the calling web view
};

using Reply = Result<nlohmann::json>;
using Body = std::function<Reply(CallContext&, const Args&)>;

// Null on success, else the error's text.
inline Reply done_or_error(const Status& s) {
  if (!s) return Error{s.error()};
  return nlohmann::json(nullptr);
}

enum class Runs { Main, Task };
enum class Callers { Any, RefuseTabs };
inline constexpr Callers any_caller = Callers::Any;
inline constexpr Callers refuse_tabs = Callers::RefuseTabs;

struct Command {
  std::string name;
  std::vector<ArgSpec> args;
  Runs runs;
  Callers callers;
  Body body;
};

class CommandTable {
 public:
  void main(std::string name, std::vector<ArgSpec> args, Callers callers, Body body);
  void task(std::string name, std::vector<ArgSpec> args, Callers callers, Body body);

  // Exact, case-sensitive match.
  const Command* find(const std::string& name) const;
  const std::vector<Command>& all() const { return commands_; }

 private:
  std::vector<Command> commands_;
};

// The refusal test: a label of at least 8 bytes beginning with "content-" (a tab).
bool is_content_caller(const std::string& label);

inline constexpr const char* kRefusedText = "Action non autorisée depuis une page web.";

}  // namespace qovi

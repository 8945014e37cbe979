/*
 * Turns the JSON arguments of a call into the typed values its command declares. decode_args walks
 * the command's argument list and passes each value it finds to decode_value, which picks the
 * decoder for the declared type. A decoder gives back the value or a reason, and arg_error wraps
 * the reason with the key and the command name. The first failure ends the decoding, so later
 * arguments are not looked at.
 */
#include "app/arg_decoder.h"

#include <limits>

namespace qovi {
namespace {

using nlohmann::json;

// How the JSON reader names a value it did not expect.
std::string describe(const json& v) {
  switch (v.type()) {
    case json::value_t::string:
      return "string " + v.dump();
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "integer `" + v.dump() + "`";
    case json::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case json::value_t::boolean:
      return "boolean `" + v.dump() + "`";
    case json::value_t::null:
      return "null";
    case json::value_t::array:
      return "sequence";
    default:
      return "map";
  }
}

Error invalid_type(const json& v, const char* expected) {
  return error("invalid type: " + describe(v) + ", expected " + expected);
}

// For the right kind of JSON value outside the range: -1 for an Unsigned argument ends here, while
// 1.5 is an invalid type.
Error invalid_value(const json& v, const char* expected) {
  return error("invalid value: " + describe(v) + ", expected " + expected);
}

Result<ArgValue> decode_integer(const json& v) {
  // is_number_integer is also true for unsigned values, hence the second test. The parser stores
  // -5 as signed and 5 as unsigned.
  if (v.is_number_integer() && !v.is_number_unsigned()) return ArgValue{v.get<int64_t>()};
  if (v.is_number_unsigned()) {
    auto u = v.get<uint64_t>();
    // 9223372036854775807 still fits; one more is refused here, as the cast would make it
    // negative.
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return invalid_value(v, "i64");
    }
    return ArgValue{static_cast<int64_t>(u)};
  }
  return invalid_type(v, "i64");
}

Result<ArgValue> decode_unsigned(const json& v) {
  if (v.is_number_unsigned()) return ArgValue{v.get<uint64_t>()};
  if (v.is_number_integer()) return invalid_value(v, "u64");
  return invalid_type(v, "u64");
}

Result<ArgValue> decode_number(const json& v) {
  if (v.is_number()) return ArgValue{v.get<double>()};
  return invalid_type(v, "f64");
}

Result<ArgValue> decode_boolean(const json& v) {
  if (v.is_boolean()) return ArgValue{v.get<bool>()};
  return invalid_type(v, "a boolean");
}

Result<ArgValue> decode_text(const json& v) {
  if (v.is_string()) return ArgValue{v.get<std::string>()};
  return invalid_type(v, "a string");
}

Result<ArgValue> decode_text_list(const json& v) {
  if (!v.is_array()) return invalid_type(v, "a sequence");
  std::vector<std::string> out;
  for (const json& item : v) {
    // One bad item refuses the whole list. An empty array passes and gives an empty list, which
    // stays distinct from null.
    if (!item.is_string()) return invalid_type(item, "a string");
    out.push_back(item.get<std::string>());
  }
  return ArgValue{std::move(out)};
}

Result<ArgValue> decode_unsigned_map(const json& v) {
  if (!v.is_object()) return invalid_type(v, "a map");
  std::map<std::string, uint64_t> out;
  for (const auto& [key, item] : v.items()) {
    auto u = decode_unsigned(item);
    // The reason describes the bad item but not its key inside the map.
    if (!u) return Error{u.error()};
    out[key] = std::get<uint64_t>(*u);
  }
  return ArgValue{std::move(out)};
}

bool admits_null(ArgType t) {
  return t == ArgType::TextOrNull || t == ArgType::NumberOrNull || t == ArgType::BooleanOrNull ||
         t == ArgType::TextListOrNull;
}

Result<ArgValue> decode_value(ArgType type, const json& v) {
  switch (type) {
    case ArgType::Integer:
      return decode_integer(v);
    case ArgType::Unsigned:
      return decode_unsigned(v);
    case ArgType::Number:
    case ArgType::NumberOrNull:
      return decode_number(v);
    case ArgType::Boolean:
    case ArgType::BooleanOrNull:
      return decode_boolean(v);
    case ArgType::Text:
    case ArgType::TextOrNull:
      return decode_text(v);
    case ArgType::TextListOrNull:
      return decode_text_list(v);
    case ArgType::UnsignedMap:
      return decode_unsigned_map(v);
  }
  return error("unknown argument type");
}

Error arg_error(const Command& command, const std::string& key, const std::string& reason) {
  return error("invalid args `" + key + "` for command `" + command.name + "`: " + reason);
}

}  // namespace

Result<Args> decode_args(const Command& command, const json& args) {
  static const json empty = json::object();
  // Arguments that are not an object count as an empty one: nullable keys get no value and the
  // first required key is reported missing.
  const json& object = args.is_object() ? args : empty;
  Args out;
  for (const ArgSpec& spec : command.args) {
    auto it = object.find(spec.key);
    // A null for a type that does not admit it is not absent: it goes on to the decoder, and a
    // Text argument then fails with "invalid type: null, expected a string".
    bool absent = it == object.end() || (it->is_null() && admits_null(spec.type));
    if (absent && admits_null(spec.type)) {
      // The key is stored even without a value, because Args looks keys up with at(), which throws
      // for an unknown one.
      out.set(spec.key, std::monostate{});
      continue;
    }
    if (it == object.end()) {
      return arg_error(command, spec.key,
                       "command " + command.name + " missing required key " + spec.key);
    }
    auto value = decode_value(spec.type, *it);
    if (!value) return arg_error(command, spec.key, value.error());
    out.set(spec.key, std::move(*value));
  }
  return out;
}

}  // namespace qovi

/*
 * Carries the outcome of a fallible call: callers test ok() first, then read value() or error().
 * Both forms convert implicitly from an Error, so a function can return error("...") whatever its
 * value type.
 */
#pragma once
// Errors are values: a Result holds the value or the exact text the page receives.
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace qovi {

struct Error {
  std::string text;
};

inline Error error(std::string text) {
  return Error{std::move(text)};
}

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Result(Error e) : v_(std::move(e)) {}      // NOLINT(google-explicit-constructor)

  // Index 0 is the value and index 1 the error; asking for the side not held throws
  // std::bad_variant_access.
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  const std::string& error() const { return std::get<1>(v_).text; }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  // Success is the default state, so return {} reports it.
  Result() = default;
  Result(Error e) : e_(std::move(e)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return !e_.has_value(); }
  explicit operator bool() const { return ok(); }
  // Call only after a failure: dereferencing an empty optional is undefined.
  const std::string& error() const { return e_->text; }

 private:
  std::optional<Error> e_;
};

using Status = Result<void>;

}  // namespace qovi

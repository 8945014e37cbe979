#pragma once
// Window and web-view geometry. Physical pixels unless a name says logical.
#include <cstdint>

namespace qovi {

struct Point {
  int64_t x = 0;
  int64_t y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  int64_t width = 0;
  int64_t height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  int64_t x = 0;
  int64_t y = 0;
  int64_t width = 0;
  int64_t height = 0;
  bool operator==(const Rect&) const = default;
};

struct LogicalSize {
  double width = 0;
  double height = 0;
};

}  // namespace qovi

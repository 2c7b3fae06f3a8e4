/*
 * Value types for sizes and positions: logical ones in doubles, physical ones in whole pixels with
 * signed positions and unsigned sizes, each compared memberwise. A monitor keeps its full area and
 * its work area in physical pixels, along with its scale factor.
 */
#pragma once
#include <cstdint>
#include <string>

namespace webshell {

struct LogicalSize {
  double width = 0;
  double height = 0;
  bool operator==(const LogicalSize&) const = default;
};

struct LogicalPosition {
  double x = 0;
  double y = 0;
  bool operator==(const LogicalPosition&) const = default;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

struct Monitor {
  std::string name;
  PhysicalPosition position;
  PhysicalSize size;
  double scale_factor = 1.0;
  // What task bars and docks leave free.
  PhysicalPosition work_area_position;
  PhysicalSize work_area_size;
};

}  // namespace webshell

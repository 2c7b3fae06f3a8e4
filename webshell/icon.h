#pragma once
#include <cstdint>
#include <vector>

namespace webshell {

// A decoded image: width x height pixels, four bytes each (R, G, B, A), rows top to bottom.
struct RgbaIcon {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

}  // namespace webshell

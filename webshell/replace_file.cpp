#include <array>
#include <cstdint>
#include <string>

#include "webshell/replace_file.h"
#include "webshell/system_random.h"

namespace webshell {

Result<std::filesystem::path> temporary_path_for(const std::filesystem::path& path) {
  std::array<std::uint8_t, 8> bytes{};
  if (auto drawn = system_random_bytes(bytes); !drawn) return std::unexpected(drawn.error());
  static constexpr char HEX[] = "0123456789abcdef";
  std::string suffix = ".tmp-";
  for (std::uint8_t b : bytes) {
    suffix += HEX[b >> 4];
    suffix += HEX[b & 15];
  }
  std::filesystem::path temporary = path;
  temporary += suffix;
  return temporary;
}

}  // namespace webshell

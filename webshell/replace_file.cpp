/*
 * Draws temporary names for replace_file and sweeps up leftovers. A name is the target's name,
 * ".tmp-" and 16 lowercase hex digits from system random bytes. The sweep removes only plain files
 * of exactly that shape that are old enough, and skips any entry it cannot examine.
 */
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <system_error>

#include "webshell/replace_file.h"
#include "webshell/system_random.h"

namespace webshell {
namespace {

// Two hex digits per byte, so 8 random bytes are drawn.
constexpr std::size_t RANDOM_DIGITS = 16;

// `name` is `prefix` followed by exactly the random part that temporary_path_for draws.
bool is_temporary_name(const std::filesystem::path::string_type& name,
                       const std::filesystem::path::string_type& prefix) {
  // With prefix "a.json.tmp-", a suffix of 15 or 17 digits, or any uppercase digit, is not a
  // temporary name.
  if (name.size() != prefix.size() + RANDOM_DIGITS || name.compare(0, prefix.size(), prefix) != 0) return false;
  return std::all_of(name.begin() + prefix.size(), name.end(),
                     [](auto c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

Result<std::filesystem::path> temporary_path_for(const std::filesystem::path& path) {
  std::array<std::uint8_t, RANDOM_DIGITS / 2> bytes{};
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

void remove_stale_temporaries(const std::filesystem::path& path, std::chrono::seconds age) {
  namespace fs = std::filesystem;
  // A bare name like "settings.json" has no parent, so the current folder is scanned.
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  fs::path::string_type prefix = path.filename().native();
  prefix += fs::path(".tmp-").native();
  const auto now = fs::file_time_type::clock::now();
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& entry = it->path();
    if (!is_temporary_name(entry.filename().native(), prefix)) continue;
    // A writer makes only plain files; a link or a folder of that name is someone else's.
    std::error_code e;
    if (!fs::is_regular_file(fs::symlink_status(entry, e))) continue;
    const auto written = fs::last_write_time(entry, e);
    // An unreadable timestamp skips the entry, and a file stamped in the future counts as fresh.
    if (e || now - written < age) continue;
    fs::remove(entry, e);
  }
}

}  // namespace webshell

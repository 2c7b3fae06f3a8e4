#pragma once
// The Windows registry as the launch-at-login code needs it: keys by hive and path, typed
// values as raw bytes, failures as HRESULTs (ERROR_FILE_NOT_FOUND for a missing key or
// value). The real registry implements it in registry_win.cpp; tests use an in-memory one,
// so the code written against it builds and is tested on every platform.
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace webshell {

enum class RegistryHive { LocalMachine, CurrentUser };

// The value types, with the registry's own numbers.
enum class RegistryType : std::uint32_t {
  None = 0,
  String = 1,        // REG_SZ
  ExpandString = 2,  // REG_EXPAND_SZ
  Binary = 3,        // REG_BINARY
  Dword = 4,         // REG_DWORD
  MultiString = 7,   // REG_MULTI_SZ
  Qword = 11,        // REG_QWORD
};

// Win32 error codes as HRESULTs, the form in which the registry layer reports them.
inline constexpr std::uint32_t hresult_from_win32(std::uint32_t code) {
  return code == 0 ? 0 : (code & 0xFFFFu) | 0x80070000u;
}
inline constexpr std::uint32_t HR_FILE_NOT_FOUND = hresult_from_win32(2);  // 0x80070002
inline constexpr std::uint32_t HR_ACCESS_DENIED = hresult_from_win32(5);   // 0x80070005, E_ACCESSDENIED

struct RegistryError {
  std::uint32_t hresult = 0;
  // "registry error 0x80070005"
  std::string describe() const {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string text = "registry error 0x";
    for (int shift = 28; shift >= 0; shift -= 4) text += HEX[(hresult >> shift) & 0xF];
    return text;
  }
  bool operator==(const RegistryError&) const = default;
};

template <class T = void>
using RegistryResult = std::expected<T, RegistryError>;

inline std::unexpected<RegistryError> registry_fail(std::uint32_t hresult) {
  return std::unexpected<RegistryError>(RegistryError{hresult});
}

enum class RegistryAccess { Read, Write, ReadWrite };

inline bool access_writes(RegistryAccess access) { return access != RegistryAccess::Read; }

struct RegistryValue {
  RegistryType type = RegistryType::None;
  std::vector<std::uint8_t> data;
  bool operator==(const RegistryValue&) const = default;
};

// An open key; closed when destroyed.
class RegistryKey {
 public:
  virtual ~RegistryKey() = default;
  virtual RegistryResult<RegistryValue> get_value(std::string_view name) = 0;
  virtual RegistryResult<void> set_value(std::string_view name, const RegistryValue& value) = 0;
  virtual RegistryResult<void> delete_value(std::string_view name) = 0;
};

class Registry {
 public:
  virtual ~Registry() = default;
  // Opens the key, creating it and the keys above it when missing (non-volatile).
  virtual RegistryResult<std::unique_ptr<RegistryKey>> create_key(RegistryHive hive, std::string_view path,
                                                                   RegistryAccess access) = 0;
  // Opens an existing key; HR_FILE_NOT_FOUND when it does not exist.
  virtual RegistryResult<std::unique_ptr<RegistryKey>> open_key(RegistryHive hive, std::string_view path,
                                                                 RegistryAccess access) = 0;
};

// Text as registry string data: UTF-16LE with its terminating NUL. Names and paths are
// UTF-8 on this side of the interface; ill-formed UTF-8 becomes U+FFFD.
inline std::vector<std::uint8_t> registry_string_data(std::string_view utf8) {
  std::vector<std::uint8_t> out;
  auto unit = [&out](std::uint32_t u) {
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  };
  std::size_t i = 0;
  while (i < utf8.size()) {
    auto b = static_cast<unsigned char>(utf8[i]);
    std::uint32_t cp = 0xFFFD;
    std::size_t len = 1;
    std::size_t need = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : 99;
    if (need == 0) {
      cp = b;
    } else if (need != 99 && i + need < utf8.size()) {
      std::uint32_t v = b & (0x3F >> need);
      bool ok = true;
      for (std::size_t k = 1; k <= need; ++k) {
        auto c = static_cast<unsigned char>(utf8[i + k]);
        if ((c & 0xC0) != 0x80) { ok = false; break; }
        v = (v << 6) | (c & 0x3F);
      }
      static constexpr std::uint32_t MIN[] = {0, 0x80, 0x800, 0x10000};
      if (ok && v >= MIN[need] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
        cp = v;
        len = need + 1;
      }
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 + (cp >> 10));
      unit(0xDC00 + (cp & 0x3FF));
    } else {
      unit(cp);
    }
    i += len;
  }
  unit(0);
  return out;
}

// Registry string data as UTF-8, without the terminating NULs; an error when the bytes are
// not UTF-16 (odd length, unpaired surrogate).
inline std::expected<std::string, std::string> registry_string_text(const std::vector<std::uint8_t>& data) {
  if (data.size() % 2 != 0) return std::unexpected(std::string("odd length"));
  std::vector<std::uint32_t> units;
  for (std::size_t i = 0; i < data.size(); i += 2) units.push_back(data[i] | (data[i + 1] << 8));
  while (!units.empty() && units.back() == 0) units.pop_back();
  std::string out;
  auto put = [&out](std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  };
  for (std::size_t i = 0; i < units.size(); ++i) {
    std::uint32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      put(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      return std::unexpected(std::string("unpaired surrogate"));
    } else {
      put(u);
    }
  }
  return out;
}

}  // namespace webshell

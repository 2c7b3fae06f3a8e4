// The real registry behind the Registry interface.
#include <windows.h>

#include "webshell/win32/registry.h"
#include "webshell/win32/system_registry.h"
#include "webshell/win32/text_win.h"

namespace webshell {
namespace {

using win32::to_wide;

// Any hive other than LocalMachine maps to HKEY_CURRENT_USER, since the enum has only these two.
HKEY root_of(RegistryHive hive) {
  return hive == RegistryHive::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

REGSAM sam_of(RegistryAccess access) {
  switch (access) {
    case RegistryAccess::Read: return KEY_READ;
    case RegistryAccess::Write: return KEY_WRITE;
    case RegistryAccess::ReadWrite: return KEY_READ | KEY_WRITE;
  }
  // Reached only for a value outside the enum, and it falls back to read-only access.
  return KEY_READ;
}

// Turns a Win32 status into an HRESULT: ERROR_FILE_NOT_FOUND (2) becomes 0x80070002, which equals
// HR_FILE_NOT_FOUND, so callers compare against the interface's constants.
std::unexpected<RegistryError> failed(LSTATUS status) {
  return registry_fail(hresult_from_win32(static_cast<std::uint32_t>(status)));
}

// Owns one open HKEY and closes it on destruction; copying is deleted so that no two objects close
// the same handle.
class SystemKey final : public RegistryKey {
 public:
  explicit SystemKey(HKEY key) : key_(key) {}
  ~SystemKey() override { RegCloseKey(key_); }
  SystemKey(const SystemKey&) = delete;
  SystemKey& operator=(const SystemKey&) = delete;

  RegistryResult<RegistryValue> get_value(std::string_view name) override {
    const std::wstring value_name = to_wide(name);
    // The value may change size between the two calls; ask again until it fits.
    for (int attempt = 0; attempt < 8; ++attempt) {
      DWORD type = 0;
      DWORD size = 0;
      // A null buffer asks only for the type and the byte size; a missing value fails here with
      // HR_FILE_NOT_FOUND.
      LSTATUS status = RegQueryValueExW(key_, value_name.c_str(), nullptr, &type, nullptr, &size);
      if (status != ERROR_SUCCESS) return failed(status);
      RegistryValue value{static_cast<RegistryType>(type), std::vector<std::uint8_t>(size)};
      status = RegQueryValueExW(key_, value_name.c_str(), nullptr, &type, value.data.data(), &size);
      // ERROR_MORE_DATA means the value grew after it was sized; after eight such rounds the loop
      // gives up with that error.
      if (status == ERROR_MORE_DATA) continue;
      if (status != ERROR_SUCCESS) return failed(status);
      value.type = static_cast<RegistryType>(type);
      // size now holds the bytes actually written, which can be fewer than were asked for if the
      // value shrank.
      value.data.resize(size);
      return value;
    }
    return failed(ERROR_MORE_DATA);
  }

  RegistryResult<void> set_value(std::string_view name, const RegistryValue& value) override {
    // The data goes as it is, so string values need the terminating NUL that registry_string_data
    // appends.
    LSTATUS status = RegSetValueExW(key_, to_wide(name).c_str(), 0, static_cast<DWORD>(value.type),
                                    value.data.data(), static_cast<DWORD>(value.data.size()));
    if (status != ERROR_SUCCESS) return failed(status);
    return {};
  }

  RegistryResult<void> delete_value(std::string_view name) override {
    LSTATUS status = RegDeleteValueW(key_, to_wide(name).c_str());
    if (status != ERROR_SUCCESS) return failed(status);
    return {};
  }

 private:
  HKEY key_;
};

class SystemRegistryImpl final : public Registry {
 public:
  RegistryResult<std::unique_ptr<RegistryKey>> create_key(RegistryHive hive, std::string_view path,
                                                          RegistryAccess access) override {
    HKEY key = nullptr;
    // The disposition argument is null, so the caller cannot tell a newly created key from one
    // that already existed.
    LSTATUS status = RegCreateKeyExW(root_of(hive), to_wide(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     sam_of(access), nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return failed(status);
    return std::make_unique<SystemKey>(key);
  }

  RegistryResult<std::unique_ptr<RegistryKey>> open_key(RegistryHive hive, std::string_view path,
                                                        RegistryAccess access) override {
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(root_of(hive), to_wide(path).c_str(), 0, sam_of(access), &key);
    if (status != ERROR_SUCCESS) return failed(status);
    return std::make_unique<SystemKey>(key);
  }
};

}  // namespace

// Each call gives a new object with no state of its own; every key opened through it holds its own
// handle.
std::unique_ptr<Registry> system_registry() { return std::make_unique<SystemRegistryImpl>(); }

}  // namespace webshell

/*
 * Implements Windows autostart over a registry interface. Per-hive helpers write, delete and probe
 * the Run value and its StartupApproved companion. The three top-level operations choose hives by
 * the entry's hive mode and fall back from the machine hive to the current user when access is
 * denied. A missing key or value counts as success on delete, as absence on probe and as approval
 * on read.
 */
#include "shell/autostart_registry.h"

#include <algorithm>
#include <type_traits>

namespace tavrin {

using webshell::HR_ACCESS_DENIED;
using webshell::HR_FILE_NOT_FOUND;
using webshell::Registry;
using webshell::RegistryAccess;
using webshell::RegistryHive;
using webshell::RegistryResult;
using webshell::RegistryType;
using webshell::RegistryValue;

namespace {

bool missing(const webshell::RegistryError& error) { return error.hresult == HR_FILE_NOT_FOUND; }

}  // namespace

std::string run_value_text(const AutostartEntry& entry) {
  // Example: the path C:\Tools\t.exe with the argument --min gives "C:\Tools\t.exe" --min.
  // Arguments are appended as they stand, without quoting.
  std::string text = "\"" + entry.executable_path + "\"";
  for (const auto& argument : entry.arguments) text += " " + argument;
  return text;
}

bool approval_allows(std::span<const std::uint8_t> data) {
  // Example: the 12-byte enabled value ends in eight zeros and allows the start. A value shorter
  // than 8 bytes, even an empty one, also allows it.
  if (data.size() < 8) return true;
  auto tail = data.last(8);
  return std::ranges::all_of(tail, [](std::uint8_t b) { return b == 0; });
}

RegistryResult<void> write_run_entry(Registry& registry, RegistryHive hive, const AutostartEntry& entry) {
  {
    // The inner block ends the Run key object before the approval key is opened.
    auto run = registry.create_key(hive, RUN_KEY_PATH, RegistryAccess::ReadWrite);
    if (!run) return std::unexpected(run.error());
    auto set = (*run)->set_value(entry.name, {RegistryType::String, webshell::registry_string_data(run_value_text(entry))});
    if (!set) return set;
  }
  // The approval value is written only where Windows keeps approvals already.
  auto approved = registry.open_key(hive, STARTUP_APPROVED_KEY_PATH, RegistryAccess::Write);
  if (!approved) {
    // With no approval key in this hive, writing the Run value alone counts as success.
    if (missing(approved.error())) return {};
    return std::unexpected(approved.error());
  }
  return (*approved)->set_value(
      entry.name, {RegistryType::Binary, {STARTUP_APPROVED_ENABLED.begin(), STARTUP_APPROVED_ENABLED.end()}});
}

RegistryResult<void> delete_run_entry(Registry& registry, RegistryHive hive, const AutostartEntry& entry) {
  auto run = registry.open_key(hive, RUN_KEY_PATH, RegistryAccess::Write);
  // A missing key or value counts as already removed, so disabling twice succeeds.
  if (!run) {
    if (missing(run.error())) return {};
    return std::unexpected(run.error());
  }
  auto deleted = (*run)->delete_value(entry.name);
  if (!deleted && missing(deleted.error())) return {};
  return deleted;
}

RegistryResult<bool> run_entry_present(Registry& registry, RegistryHive hive, const AutostartEntry& entry) {
  auto run = registry.open_key(hive, RUN_KEY_PATH, RegistryAccess::Read);
  if (!run) {
    if (missing(run.error())) return false;
    return std::unexpected(run.error());
  }
  auto value = (*run)->get_value(entry.name);
  if (!value) {
    if (missing(value.error())) return false;
    return std::unexpected(value.error());
  }
  // A value of another type, or string data that does not decode, is reported as an error rather
  // than as absent.
  if (value->type != RegistryType::String && value->type != RegistryType::ExpandString)
    return webshell::registry_fail(webshell::hresult_from_win32(13));  // ERROR_INVALID_DATA
  if (!webshell::registry_string_text(value->data))
    return webshell::registry_fail(webshell::hresult_from_win32(13));
  return true;
}

RegistryResult<bool> startup_approved(Registry& registry, RegistryHive hive, const AutostartEntry& entry) {
  auto approved = registry.open_key(hive, STARTUP_APPROVED_KEY_PATH, RegistryAccess::Read);
  if (!approved) {
    // A missing key or value counts as approved.
    if (missing(approved.error())) return true;
    return std::unexpected(approved.error());
  }
  auto value = (*approved)->get_value(entry.name);
  if (!value) {
    if (missing(value.error())) return true;
    return std::unexpected(value.error());
  }
  return approval_allows(value->data);
}

RegistryResult<void> enable_autostart(Registry& registry, const AutostartEntry& entry) {
  if (entry.hive_mode == AutostartHiveMode::CurrentUser)
    return write_run_entry(registry, RegistryHive::CurrentUser, entry);
  auto machine = write_run_entry(registry, RegistryHive::LocalMachine, entry);
  // Only access denial falls back to the current user; any other machine-hive error is returned as
  // is.
  if (machine || machine.error().hresult != HR_ACCESS_DENIED) return machine;
  // Without administrator rights the entry goes to the current user only.
  return write_run_entry(registry, RegistryHive::CurrentUser, entry);
}

RegistryResult<void> disable_autostart(Registry& registry, const AutostartEntry& entry) {
  if (entry.hive_mode == AutostartHiveMode::MachineThenUser) {
    // An entry written machine-wide by an elevated run stays when this run may not remove it.
    auto machine = delete_run_entry(registry, RegistryHive::LocalMachine, entry);
    // Any other error stops here, before the current user's value is touched. In CurrentUser mode
    // the machine hive is never looked at.
    if (!machine && machine.error().hresult != HR_ACCESS_DENIED) return machine;
  }
  return delete_run_entry(registry, RegistryHive::CurrentUser, entry);
}

RegistryResult<bool> is_autostart_enabled(Registry& registry, const AutostartEntry& entry) {
  auto present = run_entry_present(registry, RegistryHive::LocalMachine, entry);
  if (!present) return present;
  // The current user's Run value is read only when the machine hive has none.
  if (!*present) {
    present = run_entry_present(registry, RegistryHive::CurrentUser, entry);
    if (!present) return present;
    if (!*present) return false;
  }
  // Approval is checked in both hives, whichever hive held the value. A refusing machine approval
  // returns false before the user's approval is read.
  auto machine = startup_approved(registry, RegistryHive::LocalMachine, entry);
  if (!machine || !*machine) return machine;
  return startup_approved(registry, RegistryHive::CurrentUser, entry);
}

namespace {

template <class T>
webshell::Result<T> as_result(RegistryResult<T> result) {
  if (!result) return webshell::fail(result.error().describe());
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return *result;
  }
}

// Owns the registry object and its own copy of the entry for as long as the store lives.
class RegistryAutostart final : public AutostartStore {
 public:
  RegistryAutostart(std::unique_ptr<Registry> registry, AutostartEntry entry)
      : registry_(std::move(registry)), entry_(std::move(entry)) {}

  webshell::Result<void> enable() override {
    return as_result(enable_autostart(*registry_, entry_));
  }
  webshell::Result<void> disable() override {
    return as_result(disable_autostart(*registry_, entry_));
  }
  webshell::Result<bool> is_enabled() override {
    return as_result(is_autostart_enabled(*registry_, entry_));
  }

 private:
  std::unique_ptr<Registry> registry_;
  AutostartEntry entry_;
};

}  // namespace

std::unique_ptr<AutostartStore> make_registry_autostart(std::unique_ptr<Registry> registry, AutostartEntry entry) {
  return std::make_unique<RegistryAutostart>(std::move(registry), std::move(entry));
}

}  // namespace tavrin

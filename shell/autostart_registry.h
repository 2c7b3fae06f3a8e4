#pragma once
// Autostart on Windows: a value under the Run key, machine-wide or per user, and the
// approval value that Windows' own start-up settings keep beside it.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "shell/autostart.h"
#include "shell/autostart_entry.h"
#include "webshell/win32/registry.h"

namespace tavrin {

inline constexpr std::string_view RUN_KEY_PATH = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view STARTUP_APPROVED_KEY_PATH =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
// "Enabled" as Windows writes it: 0x02, then eleven zero bytes.
inline constexpr std::array<std::uint8_t, 12> STARTUP_APPROVED_ENABLED = {0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// The Run value's data: the quoted executable path, then the arguments, each after a blank.
// The quotes keep Windows from starting a program that sits at the path's first blank.
std::string run_value_text(const AutostartEntry& entry);

// An approval value allows the start unless it holds 8 bytes or more and its last 8 bytes
// are not all zero.
bool approval_allows(std::span<const std::uint8_t> data);

// For one hive.
webshell::RegistryResult<void> write_run_entry(webshell::Registry& registry, webshell::RegistryHive hive,
                                               const AutostartEntry& entry);
webshell::RegistryResult<void> delete_run_entry(webshell::Registry& registry, webshell::RegistryHive hive,
                                                const AutostartEntry& entry);
webshell::RegistryResult<bool> run_entry_present(webshell::Registry& registry, webshell::RegistryHive hive,
                                                 const AutostartEntry& entry);
webshell::RegistryResult<bool> startup_approved(webshell::Registry& registry, webshell::RegistryHive hive,
                                                const AutostartEntry& entry);

webshell::RegistryResult<void> enable_autostart(webshell::Registry& registry, const AutostartEntry& entry);
webshell::RegistryResult<void> disable_autostart(webshell::Registry& registry, const AutostartEntry& entry);
webshell::RegistryResult<bool> is_autostart_enabled(webshell::Registry& registry, const AutostartEntry& entry);

// The three operations over a registry, for the autostart facility.
std::unique_ptr<AutostartStore> make_registry_autostart(std::unique_ptr<webshell::Registry> registry,
                                                        AutostartEntry entry);

}  // namespace tavrin

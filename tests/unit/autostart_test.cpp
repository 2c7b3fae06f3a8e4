// Autostart through the Run key values, against a registry in memory that can refuse
// access, hold values of the wrong type and lack keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_registry.h"
#include "shell/autostart.h"
#include "shell/autostart_registry.h"
#include "test_app.h"

namespace {

using tavrin::AutostartEntry;
using tavrin::RUN_KEY_PATH;
using tavrin::STARTUP_APPROVED_KEY_PATH;
using tavrin::testing::MemoryRegistry;
using webshell::RegistryHive;
using webshell::RegistryType;
using webshell::RegistryValue;
using Bytes = std::vector<std::uint8_t>;

constexpr auto HKLM = RegistryHive::LocalMachine;
constexpr auto HKCU = RegistryHive::CurrentUser;
// Any failure code other than access denied, used to show that only access denied sends writes on
// to the user hive.
constexpr std::uint32_t HR_INVALID_PARAMETER = 0x80070057;

// The executable path holds a blank, so run_value_text must quote it, as RUN_DATA shows.
const AutostartEntry ENTRY{"Tavrin", "C:\\Program Files\\Tavrin\\tavrin.exe", {"--hidden"}};
const std::string RUN_DATA = "\"C:\\Program Files\\Tavrin\\tavrin.exe\" --hidden";
// The approval bytes enable_autostart is expected to write; its last eight bytes are zero, which
// approval_allows reads as allowed.
const Bytes ENABLED = {0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Encodes through registry_string_data, the same encoding the code under test writes, so
// comparisons are byte for byte.
RegistryValue text_value(std::string_view text, RegistryType type = RegistryType::String) {
  return {type, webshell::registry_string_data(text)};
}
RegistryValue binary(Bytes bytes) { return {RegistryType::Binary, std::move(bytes)}; }

TEST(AutostartRunValue, QuotesThePathAndAppendsTheArguments) {
  EXPECT_EQ(tavrin::run_value_text(ENTRY), RUN_DATA);
  // UTF-16LE with its terminating NUL, non-ASCII included.
  AutostartEntry arabic{"Tavrin", "C:\\تافرين\\t.exe", {"--hidden"}};
  auto data = webshell::registry_string_data(tavrin::run_value_text(arabic));
  ASSERT_GE(data.size(), 2u);
  EXPECT_EQ(data[data.size() - 2], 0);
  EXPECT_EQ(data.back(), 0);
  EXPECT_EQ(data[8], 0x2A);  // U+062A, the first Arabic letter after "\"C:\\"
  EXPECT_EQ(data[9], 0x06);
  // Decoding the UTF-16 bytes back gives the original quoted UTF-8 text.
  EXPECT_EQ(webshell::registry_string_text(data).value(), "\"C:\\تافرين\\t.exe\" --hidden");
}

// Each row gives the starting conditions (rights, and which hives already hold the approval key)
// and where the Run value and the approval value must end up.
struct EnableCase {
  const char* name;
  bool administrator;
  bool approved_key_machine;
  bool approved_key_user;
  bool run_in_machine;
  bool run_in_user;
  bool approval_in_machine;
  bool approval_in_user;
};

class AutostartEnable : public ::testing::TestWithParam<EnableCase> {};

TEST_P(AutostartEnable, WritesWhereTheRightsAndApprovalKeysAllow) {
  const auto& c = GetParam();
  MemoryRegistry registry;
  // Refused HKLM writes report access denied, which is what sends enable_autostart to HKCU.
  if (!c.administrator) registry.refuse_writes(HKLM);
  if (c.approved_key_machine) registry.add_key(HKLM, STARTUP_APPROVED_KEY_PATH);
  if (c.approved_key_user) registry.add_key(HKCU, STARTUP_APPROVED_KEY_PATH);

  // Enabling succeeds in every row, because access denied on the machine hive falls back to the
  // user hive.
  ASSERT_TRUE(tavrin::enable_autostart(registry, ENTRY));

  // Exactly one hive gets the Run value in each row: HKLM with rights, HKCU without.
  for (auto [hive, run, approval] : {std::tuple{HKLM, c.run_in_machine, c.approval_in_machine},
                                     std::tuple{HKCU, c.run_in_user, c.approval_in_user}}) {
    auto value = registry.get(hive, RUN_KEY_PATH, "Tavrin");
    EXPECT_EQ(value.has_value(), run) << (hive == HKLM ? "HKLM" : "HKCU");
    if (value && run) {
      EXPECT_EQ(*value, text_value(RUN_DATA));
    }
    auto approved = registry.get(hive, STARTUP_APPROVED_KEY_PATH, "Tavrin");
    EXPECT_EQ(approved.has_value(), approval) << (hive == HKLM ? "HKLM" : "HKCU");
    if (approved && approval) {
      EXPECT_EQ(*approved, binary(ENABLED));
    }
  }
  // The approval key is never created where Windows does not keep one.
  EXPECT_EQ(registry.has_key(HKLM, STARTUP_APPROVED_KEY_PATH), c.approved_key_machine);
  EXPECT_EQ(registry.has_key(HKCU, STARTUP_APPROVED_KEY_PATH), c.approved_key_user);
  // is_enabled reads true after enabling in every row, including rows where no approval value was
  // written.
  auto on = tavrin::is_autostart_enabled(registry, ENTRY);
  ASSERT_TRUE(on);
  EXPECT_TRUE(*on);
}

// An approval value goes only into the hive that got the Run value, and only if that hive already
// had the approval key. In AdminApprovalKeys the user key stays empty. In
// UserApprovalKeyOnlyMachine the machine key exists but nothing is approved.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutostartEnable,
    ::testing::Values(
        //          name               admin  SAkey HKLM/HKCU  run HKLM/HKCU  approval HKLM/HKCU
        EnableCase{"AdminNoApprovalKeys", true, false, false, true, false, false, false},
        EnableCase{"AdminApprovalKeys", true, true, true, true, false, true, false},
        EnableCase{"UserNoApprovalKeys", false, false, false, false, true, false, false},
        EnableCase{"UserApprovalKeys", false, true, true, false, true, false, true},
        EnableCase{"UserApprovalKeyOnlyMachine", false, true, false, false, true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AutostartEnableErrors, ReEnablingOverwritesASwitchedOffApproval) {
  MemoryRegistry registry;
  // A non-zero tail switches the entry off, so is_enabled reads false even though a Run value
  // exists.
  registry.put(HKCU, STARTUP_APPROVED_KEY_PATH, "Tavrin", binary({0x03, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
  registry.refuse_writes(HKLM);
  // Stale Run data must be replaced with RUN_DATA, not left in place.
  registry.put(HKCU, RUN_KEY_PATH, "Tavrin", text_value("old"));
  ASSERT_FALSE(tavrin::is_autostart_enabled(registry, ENTRY).value());
  ASSERT_TRUE(tavrin::enable_autostart(registry, ENTRY));
  EXPECT_EQ(registry.get(HKCU, STARTUP_APPROVED_KEY_PATH, "Tavrin"), binary(ENABLED));
  EXPECT_EQ(registry.get(HKCU, RUN_KEY_PATH, "Tavrin"), text_value(RUN_DATA));
  EXPECT_TRUE(tavrin::is_autostart_enabled(registry, ENTRY).value());
}

TEST(AutostartEnableErrors, OnlyAccessDeniedFallsBackToTheUser) {
  MemoryRegistry registry;
  // Opening the machine Run key fails with a code other than access denied, so enable stops,
  // returns that code and leaves HKCU untouched.
  registry.fail_open(HKLM, RUN_KEY_PATH, HR_INVALID_PARAMETER);
  auto result = tavrin::enable_autostart(registry, ENTRY);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().hresult, HR_INVALID_PARAMETER);
  EXPECT_FALSE(registry.has_key(HKCU, RUN_KEY_PATH));
}

TEST(AutostartEnableErrors, RefusedApprovalKeyFailsAfterTheRunValue) {
  MemoryRegistry registry;
  // The HKLM approval key exists but cannot be opened. The Run value is written first, so it stays
  // behind when enable fails afterwards.
  registry.add_key(HKLM, STARTUP_APPROVED_KEY_PATH);
  registry.fail_open(HKLM, STARTUP_APPROVED_KEY_PATH, HR_INVALID_PARAMETER);
  auto result = tavrin::enable_autostart(registry, ENTRY);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().hresult, HR_INVALID_PARAMETER);
  EXPECT_TRUE(registry.get(HKLM, RUN_KEY_PATH, "Tavrin"));
  // No user-hive fallback, because the failure was not access denied.
  EXPECT_FALSE(registry.has_key(HKCU, RUN_KEY_PATH));
}

TEST(AutostartEnableErrors, UserHiveRefusedTooReportsAccessDenied) {
  MemoryRegistry registry;
  registry.refuse_writes(HKLM);
  registry.refuse_writes(HKCU);
  auto result = tavrin::enable_autostart(registry, ENTRY);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().hresult, webshell::HR_ACCESS_DENIED);
  // describe() formats the hresult as "registry error 0x" with eight hex digits.
  EXPECT_EQ(result.error().describe(), "registry error 0x80070005");
}

struct ApprovalCase {
  const char* name;
  Bytes data;
  bool approved;
};

class AutostartApproval : public ::testing::TestWithParam<ApprovalCase> {};

// Values shorter than eight bytes always allow. Otherwise any non-zero byte in the last eight
// switches the entry off, and earlier bytes are ignored; the first byte may be 0x02 or 0x03.
TEST_P(AutostartApproval, OnlyTheLastEightBytesDecide) {
  const auto& c = GetParam();
  EXPECT_EQ(tavrin::approval_allows(c.data), c.approved);
  // The same value in either hive decides whether an entry in the other hive starts.
  for (auto approval_hive : {HKLM, HKCU}) {
    MemoryRegistry registry;
    // The Run value stays in HKCU while the approval moves between hives, showing that an approval
    // in either hive governs it.
    registry.put(HKCU, RUN_KEY_PATH, "Tavrin", text_value(RUN_DATA));
    registry.put(approval_hive, STARTUP_APPROVED_KEY_PATH, "Tavrin", binary(c.data));
    auto on = tavrin::is_autostart_enabled(registry, ENTRY);
    ASSERT_TRUE(on);
    EXPECT_EQ(*on, c.approved) << (approval_hive == HKLM ? "HKLM" : "HKCU");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, AutostartApproval,
    ::testing::Values(ApprovalCase{"EnabledAsWindowsWritesIt", {0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
                      ApprovalCase{"FirstByteThreeZeroTail", {0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
                      ApprovalCase{"NonZeroTail", {0x02, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, false},
                      ApprovalCase{"SwitchedOffWithTimestamp", {0x03, 0, 0, 0, 0x10, 0x4e, 0x9d, 0x2a, 0x6b, 0x12, 0xd9, 0x01}, false},
                      ApprovalCase{"LastByteOnly", {0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, false},
                      ApprovalCase{"EightZeroBytes", {0, 0, 0, 0, 0, 0, 0, 0}, true},
                      ApprovalCase{"EightNonZeroBytes", {1, 1, 1, 1, 1, 1, 1, 1}, false},
                      ApprovalCase{"SevenNonZeroBytes", {3, 3, 3, 3, 3, 3, 3}, true},
                      ApprovalCase{"OneByte", {0x03}, true},
                      ApprovalCase{"Empty", {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AutostartIsEnabled, MissingEntryOrKeysIsFalse) {
  MemoryRegistry registry;
  // No keys at all reads as false, not as an error.
  EXPECT_FALSE(tavrin::is_autostart_enabled(registry, ENTRY).value());
  registry.add_key(HKLM, RUN_KEY_PATH);
  registry.add_key(HKCU, RUN_KEY_PATH);
  // A different value name in the Run key does not count as the entry.
  registry.put(HKCU, RUN_KEY_PATH, "Other", text_value("x"));
  EXPECT_FALSE(tavrin::is_autostart_enabled(registry, ENTRY).value());
}

struct TypeCase {
  const char* name;
  RegistryHive hive;
  RegistryValue value;
  bool ok;  // true: reads as present
};

class AutostartRunValueType : public ::testing::TestWithParam<TypeCase> {};

// String and ExpandString values, even empty, read as present. Other types, and String data that
// is not valid UTF-16 (an unpaired surrogate, an odd byte count), make is_enabled fail rather than
// read false.
TEST_P(AutostartRunValueType, OnlyStringsCountAndOthersAreErrors) {
  const auto& c = GetParam();
  MemoryRegistry registry;
  registry.put(c.hive, RUN_KEY_PATH, "Tavrin", c.value);
  auto on = tavrin::is_autostart_enabled(registry, ENTRY);
  EXPECT_EQ(on.has_value(), c.ok);
  if (on) {
    EXPECT_TRUE(*on);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Types, AutostartRunValueType,
    ::testing::Values(
        TypeCase{"StringMachine", HKLM, text_value(RUN_DATA), true},
        TypeCase{"ExpandStringUser", HKCU, text_value("%ProgramFiles%\\t.exe", RegistryType::ExpandString), true},
        TypeCase{"EmptyString", HKCU, {RegistryType::String, {}}, true},
        TypeCase{"DwordMachine", HKLM, {RegistryType::Dword, {1, 0, 0, 0}}, false},
        TypeCase{"BinaryUser", HKCU, {RegistryType::Binary, {0x41, 0}}, false},
        TypeCase{"MultiStringUser", HKCU, {RegistryType::MultiString, {0x41, 0, 0, 0, 0, 0}}, false},
        TypeCase{"UnpairedSurrogate", HKCU, {RegistryType::String, {0x00, 0xD8, 0x41, 0x00, 0, 0}}, false},
        TypeCase{"OddLength", HKLM, {RegistryType::String, {0x41, 0x00, 0x42}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AutostartIsEnabled, MachineErrorStopsBeforeTheUserHive) {
  MemoryRegistry registry;
  // The machine hive is read first, so its wrong-typed value is returned as an error even though
  // HKCU holds a good entry.
  registry.put(HKLM, RUN_KEY_PATH, "Tavrin", {RegistryType::Dword, {1, 0, 0, 0}});
  registry.put(HKCU, RUN_KEY_PATH, "Tavrin", text_value(RUN_DATA));
  EXPECT_FALSE(tavrin::is_autostart_enabled(registry, ENTRY));

  MemoryRegistry unreadable;
  unreadable.put(HKCU, RUN_KEY_PATH, "Tavrin", text_value(RUN_DATA));
  // An unreadable machine approval key is also an error, passing access denied through, whereas
  // enable falls back on that code.
  unreadable.fail_open(HKLM, STARTUP_APPROVED_KEY_PATH, webshell::HR_ACCESS_DENIED);
  auto on = tavrin::is_autostart_enabled(unreadable, ENTRY);
  ASSERT_FALSE(on);
  EXPECT_EQ(on.error().hresult, webshell::HR_ACCESS_DENIED);
}

TEST(AutostartDisable, RefusedMachineDeleteStillRemovesTheUserEntry) {
  MemoryRegistry registry;
  registry.put(HKLM, RUN_KEY_PATH, "Tavrin", text_value(RUN_DATA));
  registry.put(HKCU, RUN_KEY_PATH, "Tavrin", text_value(RUN_DATA));
  registry.put(HKCU, STARTUP_APPROVED_KEY_PATH, "Tavrin", binary(ENABLED));
  // Refused HKLM writes make the machine delete a no-op rather than a failure, and disable goes on
  // to HKCU.
  registry.refuse_writes(HKLM);

  ASSERT_TRUE(tavrin::disable_autostart(registry, ENTRY));
  EXPECT_TRUE(registry.get(HKLM, RUN_KEY_PATH, "Tavrin"));
  EXPECT_FALSE(registry.get(HKCU, RUN_KEY_PATH, "Tavrin"));
  // Approvals stay; the machine-wide entry still starts the program.
  EXPECT_TRUE(registry.get(HKCU, STARTUP_APPROVED_KEY_PATH, "Tavrin"));
  EXPECT_TRUE(tavrin::is_autostart_enabled(registry, ENTRY).value());
}

TEST(AutostartDisable, RemovesFromBothHivesAndOtherMachineErrorsAreReturned) {
  MemoryRegistry registry;
  registry.put(HKLM, RUN_KEY_PATH, "Tavrin", text_value(RUN_DATA));
  registry.put(HKCU, RUN_KEY_PATH, "Tavrin", text_value(RUN_DATA));
  // A neighbouring value must survive, because disable deletes only the entry's own name.
  registry.put(HKLM, RUN_KEY_PATH, "Other", text_value("keep"));
  ASSERT_TRUE(tavrin::disable_autostart(registry, ENTRY));
  EXPECT_FALSE(registry.get(HKLM, RUN_KEY_PATH, "Tavrin"));
  EXPECT_FALSE(registry.get(HKCU, RUN_KEY_PATH, "Tavrin"));
  EXPECT_TRUE(registry.get(HKLM, RUN_KEY_PATH, "Other"));
  EXPECT_FALSE(tavrin::is_autostart_enabled(registry, ENTRY).value());

  MemoryRegistry failing;
  failing.put(HKCU, RUN_KEY_PATH, "Tavrin", text_value(RUN_DATA));
  // A failure other than access denied on the machine Run key is returned before HKCU is touched,
  // so the user entry stays.
  failing.fail_open(HKLM, RUN_KEY_PATH, HR_INVALID_PARAMETER);
  auto result = tavrin::disable_autostart(failing, ENTRY);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().hresult, HR_INVALID_PARAMETER);
  EXPECT_TRUE(failing.get(HKCU, RUN_KEY_PATH, "Tavrin"));
}

TEST(AutostartDisable, NoEntrySucceeds) {
  MemoryRegistry no_keys;
  // Missing keys, empty keys and a refused machine hive with nothing to remove all count as
  // success.
  EXPECT_TRUE(tavrin::disable_autostart(no_keys, ENTRY));
  MemoryRegistry empty_keys;
  empty_keys.add_key(HKLM, RUN_KEY_PATH);
  empty_keys.add_key(HKCU, RUN_KEY_PATH);
  EXPECT_TRUE(tavrin::disable_autostart(empty_keys, ENTRY));
  MemoryRegistry user_only;
  user_only.refuse_writes(HKLM);
  EXPECT_TRUE(tavrin::disable_autostart(user_only, ENTRY));
}

// ---- The facility ----

class FakeStore final : public tavrin::AutostartStore {
 public:
  // Logs each call into the caller's vector; is_enabled always answers true.
  explicit FakeStore(std::vector<std::string>* calls) : calls_(calls) {}
  webshell::Result<void> enable() override { return record("enable"); }
  webshell::Result<void> disable() override { return record("disable"); }
  webshell::Result<bool> is_enabled() override {
    calls_->push_back("is_enabled");
    return true;
  }

 private:
  webshell::Result<void> record(const char* call) {
    calls_->push_back(call);
    return {};
  }
  // Not owned; the vector must outlive the store.
  std::vector<std::string>* calls_;
};

TEST(AutostartPlugin, BuildsItsEntryFromThePackageNameAndTheExecutable) {
  std::vector<std::string> calls;
  AutostartEntry seen;
  std::vector<std::unique_ptr<webshell::Plugin>> plugins;
  plugins.push_back(std::make_unique<tavrin::AutostartPlugin>(
      std::vector<std::string>{"--hidden"}, [] { return webshell::Result<std::string>("C:\\Apps\\tavrin.exe"); },
      [&](const AutostartEntry& entry) {
        // Captures the entry the plugin hands its store factory: the package name, the path from
        // the executable callback and the arguments.
        seen = entry;
        return std::make_unique<FakeStore>(&calls);
      }));
  auto t = tavrin::testing::make_test_app(std::move(plugins));

  EXPECT_EQ(seen.name, "Tavrin");
  EXPECT_EQ(seen.executable_path, "C:\\Apps\\tavrin.exe");
  EXPECT_EQ(seen.arguments, std::vector<std::string>{"--hidden"});
  // The plugin asks for the machine hive first, then the user hive.
  EXPECT_EQ(seen.hive_mode, tavrin::AutostartHiveMode::MachineThenUser);

  // The plugin found by find_autostart forwards each call to the store, in call order.
  auto* autostart = tavrin::find_autostart(t.app);
  ASSERT_NE(autostart, nullptr);
  EXPECT_EQ(autostart->name(), "autostart");
  EXPECT_TRUE(autostart->enable());
  EXPECT_TRUE(autostart->is_enabled().value());
  EXPECT_TRUE(autostart->disable());
  EXPECT_EQ(calls, (std::vector<std::string>{"enable", "is_enabled", "disable"}));
}

TEST(AutostartPlugin, NoExecutablePathFailsTheBuild) {
  webshell::Builder builder;
  builder.plugin(std::make_unique<tavrin::AutostartPlugin>(
      std::vector<std::string>{"--hidden"}, [] { return webshell::Result<std::string>(webshell::fail("gone")); },
      [](const AutostartEntry&) -> std::unique_ptr<tavrin::AutostartStore> {
        ADD_FAILURE() << "no store without an entry";
        return nullptr;
      }));
  auto app = builder.build(tavrin::testing::test_context(), std::make_unique<webshell::testing::MemoryBackend>());
  ASSERT_FALSE(app);
  EXPECT_NE(app.error().message.find("executable path"), std::string::npos);
}

TEST(AutostartPlugin, NoneRegisteredIsNotFound) {
  auto t = tavrin::testing::make_test_app();
  // With no autostart plugin registered, lookup answers nullptr rather than failing.
  EXPECT_EQ(tavrin::find_autostart(t.app), nullptr);
}

}  // namespace

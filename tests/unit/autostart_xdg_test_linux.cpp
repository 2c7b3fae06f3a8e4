// Autostart on Linux: the XDG autostart desktop entry, in temporary folders.
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <functional>
#include <sstream>
#include <thread>

#include "shell/autostart_xdg.h"

namespace {

namespace fs = std::filesystem;
using tavrin::AutostartEntry;
using tavrin::XdgAutostartDirs;

// The path needs no quoting, so the Exec line is the path and argument as they stand.
const AutostartEntry ENTRY{"Tavrin", "/opt/Tavrin/tavrin", {"--hidden"}};

// Reads the whole file as bytes; a missing file yields an empty string, since nothing can be
// copied from an unopened file.
std::string read(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Creates parent folders first, which also lets tests put a plain file where a folder is expected.
void write(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class XdgAutostart : public ::testing::Test {
 protected:
  void SetUp() override {
    // A parameterised test's name holds a "/", which would make the root a subfolder of a
    // folder that nothing removes.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    // The pid keeps concurrent test processes apart; the folder is wiped first in case an earlier
    // run left it behind.
    root_ = fs::temp_directory_path() / ("tavrin-xdg-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(root_);
    fs::create_directories(root_);
    fs::permissions(root_, fs::perms::all);  // the unprivileged child below must reach it
    // The system-wide and per-user autostart folders, both kept under root_ so TearDown removes
    // them.
    dirs_ = {root_ / "etc" / "autostart", root_ / "home" / "autostart"};
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  fs::path system_file() const { return dirs_.system_dir / "Tavrin.desktop"; }
  fs::path user_file() const { return dirs_.user_dir / "Tavrin.desktop"; }

  // Runs the check in a process that may not write the system folder: the folder is made
  // read-only, and a root test run drops to "nobody" (root ignores permissions). The user
  // folder stays writable for that process.
  void without_system_rights(const std::function<bool()>& check) {
    fs::create_directories(dirs_.system_dir);
    fs::create_directories(dirs_.user_dir);
    fs::permissions(root_ / "home", fs::perms::all);
    fs::permissions(dirs_.user_dir, fs::perms::all);
    // Read and search only, for everyone, so only root can create entries there.
    fs::permissions(dirs_.system_dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      // setgid must come before setuid, because once root is given up the process can no longer
      // change its group. Exit code 3 marks a failed switch.
      if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
      ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Restores the owner's write bit before the exit-status checks, so TearDown can still remove
    // the tree when the check failed.
    fs::permissions(dirs_.system_dir, fs::perms::owner_all, fs::perm_options::add);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "check failed in the unprivileged process";
  }

  fs::path root_;
  XdgAutostartDirs dirs_;
};

TEST_F(XdgAutostart, EnableWritesTheSystemEntryAndDisableRemovesIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "writing the system folder needs root here";
  ASSERT_FALSE(tavrin::is_autostart_enabled(dirs_, ENTRY).value());
  ASSERT_TRUE(tavrin::enable_autostart(dirs_, ENTRY));
  // With rights to the system folder, enable writes only the system entry.
  EXPECT_FALSE(fs::exists(user_file()));
  // The whole file is fixed: these keys, in this order, each line ending in LF.
  EXPECT_EQ(read(system_file()),
            "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Tavrin\nExec=/opt/Tavrin/tavrin --hidden\n"
            "Terminal=false\nStartupNotify=false\n");
  EXPECT_TRUE(tavrin::is_autostart_enabled(dirs_, ENTRY).value());

  ASSERT_TRUE(tavrin::disable_autostart(dirs_, ENTRY));
  EXPECT_FALSE(fs::exists(system_file()));
  EXPECT_FALSE(tavrin::is_autostart_enabled(dirs_, ENTRY).value());
  // Disabling again, with nothing left, succeeds.
  EXPECT_TRUE(tavrin::disable_autostart(dirs_, ENTRY));
}

TEST_F(XdgAutostart, RefusedSystemFolderFallsBackToTheUsersEntry) {
  without_system_rights([&] {
    // The outcome reaches the parent only through the child's exit code.
    return tavrin::enable_autostart(dirs_, ENTRY) && tavrin::is_autostart_enabled(dirs_, ENTRY).value_or(false);
  });
  EXPECT_FALSE(fs::exists(system_file()));
  EXPECT_TRUE(fs::exists(user_file()));
  EXPECT_NE(read(user_file()).find("Exec=/opt/Tavrin/tavrin --hidden\n"), std::string::npos);
}

TEST_F(XdgAutostart, RefusedSystemRemovalStillRemovesTheUsersEntry) {
  write(system_file(), tavrin::desktop_entry_text(ENTRY));
  write(user_file(), tavrin::desktop_entry_text(ENTRY));
  without_system_rights([&] {
    // The system-wide entry stays and still starts the program.
    return tavrin::disable_autostart(dirs_, ENTRY) && tavrin::is_autostart_enabled(dirs_, ENTRY).value_or(false);
  });
  EXPECT_TRUE(fs::exists(system_file()));
  EXPECT_FALSE(fs::exists(user_file()));
}

TEST_F(XdgAutostart, OtherFailuresAreReturned) {
  // The system folder's place is taken by a file: not a refusal, so no fallback.
  write(dirs_.system_dir, "not a folder");
  EXPECT_FALSE(tavrin::enable_autostart(dirs_, ENTRY));
  EXPECT_FALSE(fs::exists(user_file()));
  // An entry that cannot be read is an error, not "off".
  fs::create_directories(user_file());
  EXPECT_FALSE(tavrin::is_autostart_enabled(dirs_, ENTRY));
}

struct DisabledCase {
  const char* name;
  const char* system;  // nullptr: no entry
  const char* user;
  bool enabled;
};

class XdgAutostartDisabled : public XdgAutostart, public ::testing::WithParamInterface<DisabledCase> {};

// When both exist, the user entry is read instead of the system one. Hidden=true or
// X-GNOME-Autostart-enabled=false in the [Desktop Entry] group turns autostart off.
TEST_P(XdgAutostartDisabled, TheDesktopsOwnSwitchCounts) {
  const auto& c = GetParam();
  if (c.system) write(system_file(), c.system);
  if (c.user) write(user_file(), c.user);
  auto on = tavrin::is_autostart_enabled(dirs_, ENTRY);
  ASSERT_TRUE(on);
  EXPECT_EQ(*on, c.enabled);
}

constexpr const char* PLAIN = "[Desktop Entry]\nType=Application\nExec=/opt/Tavrin/tavrin --hidden\n";
constexpr const char* HIDDEN = "[Desktop Entry]\nType=Application\nExec=/opt/Tavrin/tavrin --hidden\nHidden=true\n";
// Blanks around "=" must still be read as the key and its value.
constexpr const char* GNOME_OFF =
    "[Desktop Entry]\nType=Application\nExec=/opt/Tavrin/tavrin --hidden\nX-GNOME-Autostart-enabled = false\n";

// Keys in other groups do not count, as HiddenInAnotherGroup shows, and an empty file reads as on.
INSTANTIATE_TEST_SUITE_P(
    Entries, XdgAutostartDisabled,
    ::testing::Values(
        DisabledCase{"SystemPlain", PLAIN, nullptr, true}, DisabledCase{"UserPlain", nullptr, PLAIN, true},
        DisabledCase{"SystemHidden", HIDDEN, nullptr, false}, DisabledCase{"UserGnomeOff", nullptr, GNOME_OFF, false},
        // The user's entry overrides the system-wide one, either way.
        DisabledCase{"UserHidesSystem", PLAIN, HIDDEN, false}, DisabledCase{"UserRevivesSystem", HIDDEN, PLAIN, true},
        DisabledCase{"HiddenFalse", "[Desktop Entry]\nHidden=false\nX-GNOME-Autostart-enabled=true\n", nullptr, true},
        DisabledCase{"HiddenInAnotherGroup", nullptr, "[Desktop Entry]\nExec=x\n[Desktop Action a]\nHidden=true\n", true},
        DisabledCase{"EmptyFile", nullptr, "", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The entry as the desktop reads it: GLib loads it and starts the program it names, from
// folders whose names need quoting, hold "%" or are not UTF-8 (named in another encoding),
// which GLib would otherwise refuse.
TEST_F(XdgAutostart, EntriesStartTheProgramThroughGLib) {
  // The folder names call for quoting, "%" doubling, escaped shell characters, non-ASCII text and
  // byte sequences that are not valid UTF-8.
  for (const char* folder : {"plain", "Tavrin App", "100%", "100% sure", "a%%b", "it's \"q\" $HOME `x` \\",
                             "تطبيق تافرين", "caf\xe9", "caf\xe9 100% \\0351 \\n $0 \"q\"", "\xd8\xaa\xd8 \xed\xa0\x80",
                             "new\nline\xff"}) {
    const fs::path dir = root_ / "opt" / folder;
    const fs::path program = dir / "tavrin";
    // The stand-in program writes its arguments beside itself.
    write(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/ran.tmp\" && mv \"$(dirname \"$0\")/ran.tmp\" "
                   "\"$(dirname \"$0\")/ran\"\n");
    fs::permissions(program, fs::perms::owner_all);
    const AutostartEntry entry{"Tavrin", program.string(), {"--hidden"}};
    ASSERT_TRUE(tavrin::enable_autostart(dirs_, entry));
    // Run as root, enable writes the system entry; otherwise the refusal sends it to the user
    // entry.
    const fs::path file = ::geteuid() == 0 ? system_file() : user_file();

    // GLib parses the file as a desktop would; a null result means it rejected the entry.
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(file.c_str());
    ASSERT_NE(info, nullptr) << "GLib refused the entry for " << folder << ":\n" << read(file);
    GError* error = nullptr;
    const bool launched = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
    g_object_unref(info);
    ASSERT_TRUE(launched) << folder << ": " << (error ? error->message : "");
    // Launching does not wait for the program, so the test polls up to 30 seconds. The script
    // renames ran.tmp to ran, so ran never appears half written.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(dir / "ran") && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(read(dir / "ran"), "--hidden\n") << folder;
    // Removing the entry leaves each folder starting without an entry from the one before.
    ASSERT_TRUE(tavrin::disable_autostart(dirs_, entry));
  }
}

struct ExecCase {
  const char* name;
  const char* path;
  const char* exec;  // the Exec value as it stands in the file
};

class XdgExecQuoting : public ::testing::TestWithParam<ExecCase> {};

TEST_P(XdgExecQuoting, PathIsQuotedAndEscapedByTheDesktopEntryRules) {
  const auto& c = GetParam();
  // Only the path is quoted; the argument follows after a single blank.
  EXPECT_EQ(tavrin::desktop_exec_value({c.path, "--hidden"}), std::string(c.exec) + " --hidden");
}

// Paths with a blank, quote, dollar, backslash, backtick, single quote, shell character, tab or
// newline are wrapped in double quotes. Inside, quote, dollar, backtick and backslash each get a
// backslash, then the key-file escaping doubles every backslash again, so a quote appears as two
// backslashes and the quote. "%" is doubled whether or not the path is quoted. Tab and newline
// become \t and \n, and Arabic letters alone need no quoting.
INSTANTIATE_TEST_SUITE_P(
    Paths, XdgExecQuoting,
    ::testing::Values(ExecCase{"Plain", "/usr/bin/tavrin", "/usr/bin/tavrin"},
                      ExecCase{"Blank", "/opt/Tavrin App/tavrin", "\"/opt/Tavrin App/tavrin\""},
                      ExecCase{"DoubleQuote", "/opt/a\"b/t", "\"/opt/a\\\\\"b/t\""},
                      ExecCase{"Dollar", "/opt/$HOME/t", "\"/opt/\\\\$HOME/t\""},
                      ExecCase{"Backslash", "/opt/a\\b/t", "\"/opt/a\\\\\\\\b/t\""},
                      ExecCase{"Backtick", "/opt/a`b/t", "\"/opt/a\\\\`b/t\""},
                      ExecCase{"SingleQuote", "/opt/it's/t", "\"/opt/it's/t\""},
                      ExecCase{"Percent", "/opt/100%/t", "/opt/100%%/t"},
                      ExecCase{"PercentAndBlank", "/opt/100% sure/t", "\"/opt/100%% sure/t\""},
                      ExecCase{"Shell", "/opt/a;b&c|d<e>f(g)*?#~/t", "\"/opt/a;b&c|d<e>f(g)*?#~/t\""},
                      ExecCase{"Tab", "/opt/a\tb/t", "\"/opt/a\\tb/t\""},
                      ExecCase{"Newline", "/opt/a\nb/t", "\"/opt/a\\nb/t\""},
                      ExecCase{"Arabic", "/opt/تافرين/t", "/opt/تافرين/t"},
                      ExecCase{"ArabicBlank", "/home/u/تطبيق تافرين/t", "\"/home/u/تطبيق تافرين/t\""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

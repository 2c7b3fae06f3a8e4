/*
 * Implements Linux autostart as an XDG desktop entry. The entry text is rendered from the
 * AutostartEntry each time, with an Exec line quoted and escaped by the desktop-entry rules. It is
 * written whole into the system or user autostart folder, removed from there, and read back to
 * tell whether the desktop would start it. Write and remove hand their error_code back through an
 * out-parameter. That lets callers tell a permission refusal, which sends enable to the user
 * folder and lets disable go on, from other failures.
 */
#include "shell/autostart_xdg.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "webshell/web/utf8.h"

namespace tavrin {
namespace fs = std::filesystem;

namespace {

bool refused(const std::error_code& ec) {
  // Both EACCES and EPERM count as refusal, and either one triggers the fallback to the user's
  // folder.
  return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted;
}

webshell::Result<void> failed(std::string_view what, const fs::path& path, const std::error_code& ec) {
  return webshell::fail("autostart: " + std::string(what) + " " + path.string() + ": " + ec.message());
}

// Runs last, over the whole quoted Exec line, so backslashes from quoting double again. An
// argument $x is quoted as "\$x" and written as "\\$x".
std::string escape_string_value(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string quote_argument(std::string_view argument) {
  static constexpr std::string_view RESERVED = " \t\n\"'\\><~|&;$*?#()`";
  std::string escaped;
  // An empty argument gets quotes, "", so it still stands as an argument.
  bool needs_quotes = argument.empty();
  for (char c : argument) {
    if (RESERVED.find(c) != std::string_view::npos) needs_quotes = true;
    // Examples: 50% becomes 50%% with no quotes, a b becomes "a b", and say"hi" becomes "say\"hi".
    if (c == '%') {
      escaped += "%%";  // a single "%" would start a field code
    } else if (c == '"' || c == '`' || c == '$' || c == '\\') {
      escaped += '\\';
      escaped += c;
    } else {
      escaped += c;
    }
  }
  if (!needs_quotes) return escaped;  // nothing to backslash-escape outside quotes here
  return "\"" + escaped + "\"";
}

// A path that is not UTF-8 (a folder named in another encoding) cannot stand in an entry,
// which is UTF-8 text, so it is written as printf's "%b" escapes: "\0ooo" for each byte of an
// ill-formed sequence and "\\" for a backslash.
std::optional<std::string> printf_escapes_if_not_utf8(std::string_view path) {
  // Bytes that form no valid UTF-8 come back as code points at or above RAW_BYTE_BASE, offset by
  // the byte's value.
  const std::u32string code_points = webshell::utf8_code_points_exact(path);
  bool ill_formed = false;
  std::string out;
  for (char32_t c : code_points) {
    if (c >= webshell::RAW_BYTE_BASE) {
      const unsigned byte = unsigned(c - webshell::RAW_BYTE_BASE);
      // Example: the stray byte 0xE9 is 233, octal 351, and is written as \0351.
      out += "\\0";
      out += char('0' + ((byte >> 6) & 7));
      out += char('0' + ((byte >> 3) & 7));
      out += char('0' + (byte & 7));
      ill_formed = true;
    } else if (c == U'\\') {
      out += "\\\\";
    } else {
      webshell::append_utf8(out, c);
    }
  }
  // A valid UTF-8 path, even one with backslashes, gives nullopt and is used as it stands.
  if (!ill_formed) return std::nullopt;
  return out;
}

// Writes the file whole or not at all.
std::error_code write_file(const fs::path& path, const std::string& text) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return ec;
  // The text goes to a sibling .new file that is then renamed over the target, so a reader sees
  // the whole old file or the whole new one.
  fs::path temporary = path;
  temporary += ".new";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) return {errno, std::generic_category()};
  bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  int write_errno = errno;
  // If the write completed but fclose fails, the write still fails, with the errno that fclose
  // left.
  if (std::fclose(file) != 0 && written) {
    written = false;
    write_errno = errno;
  }
  if (!written) {
    fs::remove(temporary, ec);
    return {write_errno ? write_errno : EIO, std::generic_category()};
  }
  fs::rename(temporary, path, ec);
  // A failed rename removes the temporary file and returns the rename's error.
  if (ec) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
  }
  return ec;
}

webshell::Result<void> write_entry(const fs::path& dir, const AutostartEntry& entry, std::error_code& ec) {
  if (dir.empty()) {
    // ec is set too, so enable sees an error that is not a refusal and does not fall back.
    ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return webshell::fail("autostart: no folder for the entry");
  }
  const fs::path path = dir / desktop_file_name(entry);
  ec = write_file(path, desktop_entry_text(entry));
  if (ec) return failed("cannot write", path, ec);
  return {};
}

webshell::Result<void> remove_entry(const fs::path& dir, const AutostartEntry& entry, std::error_code& ec) {
  if (dir.empty()) return {};
  const fs::path path = dir / desktop_file_name(entry);
  fs::remove(path, ec);  // a missing entry is no error
  if (ec) return failed("cannot remove", path, ec);
  return {};
}

}  // namespace

std::string desktop_file_name(const AutostartEntry& entry) { return entry.name + ".desktop"; }

std::string desktop_exec_value(const std::vector<std::string>& command) {
  std::string line;
  for (const auto& argument : command) {
    if (!line.empty()) line += ' ';
    line += quote_argument(argument);
  }
  return escape_string_value(line);
}

std::string desktop_entry_text(const AutostartEntry& entry) {
  std::vector<std::string> command;
  // There are three forms of Exec. A non-UTF-8 path is rebuilt by printf inside a shell. A path
  // containing "%" is passed to the shell as $0. Any other path is the program itself. In the
  // shell forms, the entry's arguments reach the program through "$@".
  if (auto escaped = printf_escapes_if_not_utf8(entry.executable_path)) {
    // The shell's printf makes the path's bytes again (the "_" keeps a newline at its end).
    command = {"/bin/sh", "-c", "p=$(printf '%b_' \"$0\") && exec \"${p%_}\" \"$@\"", *escaped};
  } else if (entry.executable_path.find('%') != std::string::npos) {
    // GLib looks the program up before it expands "%%", so it refuses an entry whose program
    // path holds a "%": such a path is handed to the shell as an argument instead.
    command = {"/bin/sh", "-c", "exec \"$0\" \"$@\"", entry.executable_path};
  } else {
    command = {entry.executable_path};
  }
  command.insert(command.end(), entry.arguments.begin(), entry.arguments.end());
  // Name is escaped but not quoted, since it is a plain string value, not a command line.
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.0\n"
         "Name=" + escape_string_value(entry.name) + "\n"
         "Exec=" + desktop_exec_value(command) + "\n"
         "Terminal=false\n"
         "StartupNotify=false\n";
}

bool desktop_entry_disabled(std::string_view text) {
  bool in_main_group = false;
  std::istringstream lines{std::string(text)};
  std::string line;
  auto trim = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
  };
  while (std::getline(lines, line)) {
    std::string_view l = trim(line);
    if (l.empty() || l.front() == '#') continue;
    if (l.front() == '[') {
      // Any later group header ends the main group, so keys in other groups are ignored.
      in_main_group = l == "[Desktop Entry]";
      continue;
    }
    if (!in_main_group) continue;
    auto eq = l.find('=');
    if (eq == std::string_view::npos) continue;
    // Both sides are trimmed, so "Hidden = true" matches. Otherwise the match is exact, so
    // "Hidden=True" does not count.
    std::string_view key = trim(l.substr(0, eq));
    std::string_view value = trim(l.substr(eq + 1));
    if (key == "Hidden" && value == "true") return true;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") return true;
  }
  return false;
}

webshell::Result<void> enable_autostart(const XdgAutostartDirs& dirs, const AutostartEntry& entry) {
  std::error_code ec;
  if (entry.hive_mode == AutostartHiveMode::MachineThenUser) {
    // A system-wide write that succeeds, or that fails for any reason other than refusal, is
    // final.
    auto system = write_entry(dirs.system_dir, entry, ec);
    if (system || !refused(ec)) return system;
  }
  // Without the rights to write the system-wide folder the entry goes to the user's.
  return write_entry(dirs.user_dir, entry, ec);
}

webshell::Result<void> disable_autostart(const XdgAutostartDirs& dirs, const AutostartEntry& entry) {
  std::error_code ec;
  if (entry.hive_mode == AutostartHiveMode::MachineThenUser) {
    // A system-wide entry written by root stays when this user may not remove it.
    auto system = remove_entry(dirs.system_dir, entry, ec);
    // Removing a missing file sets no error, so an absent system-wide entry moves on to the user's
    // folder.
    if (!system && !refused(ec)) return system;
  }
  return remove_entry(dirs.user_dir, entry, ec);
}

webshell::Result<bool> is_autostart_enabled(const XdgAutostartDirs& dirs, const AutostartEntry& entry) {
  // The user folder is searched first, and an empty folder path is skipped. With no entry in
  // either folder the answer is false.
  for (const auto& dir : {dirs.user_dir, dirs.system_dir}) {
    if (dir.empty()) continue;
    const fs::path path = dir / desktop_file_name(entry);
    std::error_code ec;
    auto status = fs::status(path, ec);
    // A missing file moves on to the next folder; any other status failure ends the search with an
    // error.
    if (status.type() == fs::file_type::not_found) continue;
    if (ec) return webshell::fail("autostart: cannot read " + path.string() + ": " + ec.message());
    if (!fs::is_regular_file(status)) return webshell::fail("autostart: not a file: " + path.string());
    // The first entry found decides: the user's overrides the system-wide one.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    // An empty file reads as enabled, since no key in it disables the entry.
    if (file) text << file.rdbuf();
    if (!file || file.bad()) return webshell::fail("autostart: cannot read " + path.string());
    return !desktop_entry_disabled(text.str());
  }
  return false;
}

namespace {

// Holds its own copies of the folders and the entry; each call rereads or rewrites the file.
class XdgAutostart final : public AutostartStore {
 public:
  XdgAutostart(XdgAutostartDirs dirs, AutostartEntry entry) : dirs_(std::move(dirs)), entry_(std::move(entry)) {}
  webshell::Result<void> enable() override { return enable_autostart(dirs_, entry_); }
  webshell::Result<void> disable() override { return disable_autostart(dirs_, entry_); }
  webshell::Result<bool> is_enabled() override { return is_autostart_enabled(dirs_, entry_); }

 private:
  XdgAutostartDirs dirs_;
  AutostartEntry entry_;
};

}  // namespace

std::unique_ptr<AutostartStore> make_xdg_autostart(XdgAutostartDirs dirs, AutostartEntry entry) {
  return std::make_unique<XdgAutostart>(std::move(dirs), std::move(entry));
}

}  // namespace tavrin

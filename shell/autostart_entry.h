#pragma once
// What the program registers to start with the user's session.
#include <string>
#include <vector>

namespace tavrin {

// Where enable writes: the machine first, the current user when the machine refuses access;
// or only the current user.
enum class AutostartHiveMode { MachineThenUser = 0, CurrentUser = 1 };

struct AutostartEntry {
  std::string name;             // the package name
  std::string executable_path;  // as text on Windows, the path's bytes on Linux
  std::vector<std::string> arguments;
  AutostartHiveMode hive_mode = AutostartHiveMode::MachineThenUser;
};

}  // namespace tavrin

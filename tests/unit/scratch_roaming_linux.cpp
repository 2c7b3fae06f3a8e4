/*
 * Points XDG_CONFIG_HOME at a folder named for this process and tag, emptied first so a reused
 * process id finds nothing left from an earlier run.
 */
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "scratch_roaming.h"

namespace tavrin::testing {

std::filesystem::path use_scratch_roaming_folder(std::string_view tag) {
  auto folder = std::filesystem::temp_directory_path() /
                ("tavrin-roaming-" + std::to_string(::getpid()) + "-" + std::string(tag));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  return folder;
}

}  // namespace tavrin::testing

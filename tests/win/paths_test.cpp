// The per-user folders come from the shell's known folders.
#include <gtest/gtest.h>

#include "webshell/paths.h"

namespace {

// Both folders must resolve and be absolute, they must differ, and their last components must be
// Roaming and Local respectively. If one fails to resolve, the error's own description is printed.
TEST(WindowsPaths, RoamingAndLocalFoldersAreAbsoluteAndDistinct) {
  auto roaming = webshell::roaming_data_dir();
  auto local = webshell::local_data_dir();
  ASSERT_TRUE(roaming.has_value()) << roaming.error().describe();
  ASSERT_TRUE(local.has_value()) << local.error().describe();
  EXPECT_TRUE(roaming->is_absolute());
  EXPECT_TRUE(local->is_absolute());
  EXPECT_NE(*roaming, *local);
  EXPECT_EQ(roaming->filename(), "Roaming");
  EXPECT_EQ(local->filename(), "Local");
}

}  // namespace

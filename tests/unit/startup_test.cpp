#include <gtest/gtest.h>

#include "shell/startup.h"

namespace {

TEST(ScanHidden, OnlyTheExactArgumentCounts) {
  struct Case {
    std::vector<std::string> args;
    bool hidden;
  };
  const Case cases[] = {
      {{"tavrin"}, false},
      {{"tavrin", "--hidden"}, true},
      {{"--hidden"}, true},  // the program path is compared like any argument
      {{"tavrin", "x", "--hidden", "y"}, true},
      {{"tavrin", "--hidden", "--hidden"}, true},
      {{"tavrin", "--HIDDEN"}, false},
      {{"tavrin", "--Hidden"}, false},
      {{"tavrin", "--hidden=1"}, false},
      {{"tavrin", "--hidden "}, false},
      {{"tavrin", " --hidden"}, false},
      {{"tavrin", "-hidden"}, false},
      {{"tavrin", "hidden"}, false},
      {{"tavrin", ""}, false},
      {{"tavrin", "--hidden\xff"}, false},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (auto& a : c.args) joined += "[" + a + "]";
    EXPECT_EQ(tavrin::scan_hidden(c.args), c.hidden) << joined;
  }
}

}  // namespace

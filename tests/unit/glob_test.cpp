// Glob patterns for window and page labels. The expected matches were produced by an
// independent reference with the same syntax (Python's fnmatch.fnmatchcase: "*" crosses
// "/", no special leading ".", case-sensitive).
#include "webshell/web/glob.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

const std::vector<std::string> LABELS = {
    "main", "buddy", "Main", "MAIN", "mains", "ain", "", "m", "buddy2", "cuddy", "duddy", "w/x/y", "w\\z", "w\\", "a.b", ".hidden", "abc", "aXbYc", "acb", "]x", "x", "*", "ab", "مرحبا", "ñain", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaac"};
// For each pattern, one digit per label above: 1 when it matches.
const std::vector<std::pair<std::string, std::string>> EXPECTED = {
    {"main", "10000000000000000000000000"},
    {"buddy", "01000000000000000000000000"},
    {"*", "11111111111111111111111111"},
    {"?", "00000001000000000000110000"},
    {"m*", "10001001000000000000000000"},
    {"*n", "10100100000000010000000010"},
    {"ma?n", "10000000000000000000000000"},
    {"[mb]*", "11001001100000000000000000"},
    {"[!m]*", "01110100111111111111111111"},
    {"[a-c]uddy", "01000000010000000000000000"},
    {"[!a-c]uddy", "00000000001000000000000000"},
    {"w/*", "00000000000100000000000000"},
    {"w\\*", "00000000000011000000000000"},
    {"*.*", "00000000000000110000000000"},
    {"a*b*c", "00000000000000001100000000"},
    {"[]]x", "00000000000000000001000000"},
    {"[!]]x", "00000000000000000000000000"},
    {"[*]", "00000000000000000000010000"},
    {"??*", "11111100111111111111001111"},
    {"م*", "00000000000000000000000100"},
    {"?ain", "10100000000000000000000010"},
    {"**", "11111111111111111111111111"},
    {"*a*a*a*a*b", "00000000000000000000000000"},
};

TEST(GlobPattern, MatchesLikeTheReference) {
  for (const auto& [pattern, digits] : EXPECTED) {
    auto glob = webshell::GlobPattern::compile(pattern);
    ASSERT_TRUE(glob) << pattern << ": " << glob.error().message;
    EXPECT_EQ(glob->text(), pattern);
    ASSERT_EQ(digits.size(), LABELS.size()) << pattern;
    for (std::size_t i = 0; i < LABELS.size(); ++i)
      EXPECT_EQ(glob->matches(LABELS[i]), digits[i] == '1') << "pattern " << pattern << ", label \"" << LABELS[i] << '"';
  }
}

TEST(GlobPattern, RefusesSetsThatDoNotClose) {
  for (const char* pattern : {"[abc", "[!", "[", "ma[in", "[]", "[z-a]"})
    EXPECT_FALSE(webshell::GlobPattern::compile(pattern)) << pattern;
}

TEST(GlobPattern, ReadsInvalidUtf8ByteForByte) {
  struct Case {
    std::string pattern, label;
    bool matches;
  };
  const std::vector<Case> cases = {
      // Two different invalid strings that a lossy decoder reads as the same four U+FFFD.
      {"\xff\xf3\xfe\xff", "\xfb\xf0\xfb\xfb", false},
      {"\xff\xf3\xfe\xff", "\xff\xf3\xfe\xff", true},
      // U+FFFD written as itself is not a byte that merely decodes to it.
      {"\xef\xbf\xbd", "\xff", false},
      {"\xef\xbf\xbd", "\xef\xbf\xbd", true},
      {"\xff", "\xef\xbf\xbd", false},
      // A cut sequence is one character per byte.
      {"??", "\xe2\x82", true},
      {"?", "\xe2\x82", false},
      {"?", "\xe2\x82\xac", true},
      {"*\xff", "main\xff", true},
      {"[\xfe\xff]", "\xff", true},
      {"[!\xff]", "\xff", false},
      {"[!\xff]", "\xfe", true},
      {"ma\x80n", "ma\x81n", false},
  };
  for (const auto& c : cases) {
    auto glob = webshell::GlobPattern::compile(c.pattern);
    ASSERT_TRUE(glob) << testing::PrintToString(c.pattern);
    EXPECT_EQ(glob->matches(c.label), c.matches)
        << "pattern " << testing::PrintToString(c.pattern) << ", label " << testing::PrintToString(c.label);
  }
}

TEST(GlobPattern, LongLabelsStayCheap) {
  // Many stars against a long label that almost matches: no exponential backtracking.
  auto glob = webshell::GlobPattern::compile("*a*a*a*a*a*a*a*a*b");
  ASSERT_TRUE(glob);
  EXPECT_FALSE(glob->matches(std::string(20000, 'a')));
  EXPECT_TRUE(glob->matches(std::string(20000, 'a') + "b"));
}

}  // namespace

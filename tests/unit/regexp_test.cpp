// Regular expressions against JavaScript's own: tests/regexp/expected.json is written by
// tests/regexp/oracle.mjs from the RegExp of Node.js; the regexp_oracle ctest checks that
// it is current.
#include "webshell/web/regexp.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

using webshell::Regexp;

nlohmann::json reference_table() {
  auto path = std::filesystem::path(__FILE__).parent_path().parent_path() / "regexp" / "expected.json";
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return nlohmann::json::parse(in);
}

// Valid in the language, refused here with a message that says why.
const std::set<std::string> REFUSED_HERE = {"\\p{L}", "\\P{Lu}", "(a)\\1", "(?<n>a)\\k<n>", "(a)(b)\\2"};

TEST(Regexp, AgreesWithJavaScript) {
  auto reference = reference_table();
  ASSERT_GT(reference["table"].size(), 100u);
  for (const auto& row : reference["table"]) {
    const auto text = row["pattern"].get<std::string>();
    auto regexp = Regexp::compile(text);
    if (REFUSED_HERE.contains(text)) {
      ASSERT_TRUE(row["valid"].get<bool>()) << text;
      ASSERT_FALSE(regexp) << text;
      EXPECT_NE(regexp.error().message.find("not supported"), std::string::npos) << regexp.error().message;
      continue;
    }
    ASSERT_EQ(bool(regexp), row["valid"].get<bool>()) << "/" << text << "/u " << (regexp ? "" : regexp.error().message);
    if (!regexp) continue;
    std::set<std::string> matches;
    for (const auto& m : row["matches"]) matches.insert(m.get<std::string>());
    for (const auto& input : reference["inputs"]) {
      const auto value = input.get<std::string>();
      EXPECT_EQ(regexp->test(value), matches.contains(value)) << "/" << text << "/u on \"" << value << "\"";
    }
  }
}

// Patterns that make a backtracking engine take exponential time or recurse once per input
// character: here each test is one pass over the input.
TEST(Regexp, NoPatternBacktracksOrRecursesPerCharacter) {
  const std::string as(100000, 'a');
  struct Row {
    const char* pattern;
    std::string input;
    bool match;
  };
  const Row rows[] = {
      {"^(a*)*b$", as, false},
      {"^(?:a|a)*b$", as, false},
      {"^(?:a|aa)+$", as, true},
      {"^(?:(?:a*)*)*$", as + "b", false},
      {"^(?:.*)(?:.*)(?:.*)(?:.*)(?:.*)b$", as, false},
      {"^(?=(?:a*)*b)", as, false},
      {"(?<=^(?:a|a)*)c", as + "c", true},
      {"^(?:[^\\/]+?)(?:\\/(?:[^\\/]+?))*$", [] {
         std::string path = "s";
         for (int i = 0; i < 20000; ++i) path += "/s";
         return path;
       }(), true},
  };
  for (const Row& row : rows) {
    auto regexp = Regexp::compile(row.pattern);
    ASSERT_TRUE(regexp) << row.pattern;
    EXPECT_EQ(regexp->test(row.input), row.match) << row.pattern;
  }
}

TEST(Regexp, PatternsPastTheLimitsAreRefused) {
  for (std::string text : {std::string(100, '(') + "a" + std::string(100, ')'),
                           std::string("(?:(?:a{1000}){1000}){1000}"), std::string("a{0,100000}"),
                           std::string(33, ' ') + [] {
                             std::string looks;
                             for (int i = 0; i < 33; ++i) looks += "(?=a)";
                             return looks;
                           }()}) {
    auto regexp = Regexp::compile(text);
    EXPECT_FALSE(regexp) << text.substr(0, 40);
  }
  // Within them, deep and wide is fine.
  EXPECT_TRUE(Regexp::compile(std::string(60, '(') + "a" + std::string(60, ')')));
  EXPECT_TRUE(Regexp::compile("(?:a{10}){100}"));
}

}  // namespace

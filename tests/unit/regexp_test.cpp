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

#include "webshell/web/utf8.h"

namespace {

using webshell::Regexp;

nlohmann::json read_table(const char* name) {
  auto path = std::filesystem::path(__FILE__).parent_path().parent_path() / "regexp" / name;
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return nlohmann::json::parse(in);
}

// Valid in the language, refused here with a message that says why.
const std::set<std::string> REFUSED_HERE = {"\\p{L}", "\\P{Lu}", "(a)\\1", "(?<n>a)\\k<n>", "(a)(b)\\2"};

// One row of a table: the pattern compiles when JavaScript's does, and matches the inputs it matches.
void expect_agreement(const nlohmann::json& row, const nlohmann::json& inputs) {
  const auto text = row["pattern"].get<std::string>();
  auto regexp = Regexp::compile(text);
  if (REFUSED_HERE.contains(text)) {
    ASSERT_TRUE(row["valid"].get<bool>()) << text;
    ASSERT_FALSE(regexp) << text;
    EXPECT_NE(regexp.error().message.find("not supported"), std::string::npos) << regexp.error().message;
    return;
  }
  ASSERT_EQ(bool(regexp), row["valid"].get<bool>()) << "/" << text << "/u " << (regexp ? "" : regexp.error().message);
  if (!regexp) return;
  std::set<std::string> matches;
  for (const auto& m : row["matches"]) matches.insert(m.get<std::string>());
  for (const auto& input : inputs) {
    const auto value = input.get<std::string>();
    EXPECT_EQ(regexp->test(value), matches.contains(value)) << "/" << text << "/u on \"" << value << "\"";
  }
}

TEST(Regexp, AgreesWithJavaScript) {
  auto reference = read_table("expected.json");
  ASSERT_GT(reference["table"].size(), 100u);
  for (const auto& row : reference["table"]) expect_agreement(row, reference["inputs"]);
}

// Patterns made up at random from a fixed seed, each with inputs of its own.
TEST(Regexp, AgreesWithJavaScriptOnGeneratedPatterns) {
  auto cases = read_table("generated.json");
  ASSERT_GE(cases.size(), 3000u);
  for (const auto& row : cases) expect_agreement(row, row.value("inputs", nlohmann::json::array()));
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

// Compiling costs steps in proportion to the pattern's size, whatever it repeats or lists.
TEST(Regexp, CompileWorkIsBoundedByThePatternsSize) {
  // Code points two apart, so that no two merge into one range.
  auto spaced_class = [](bool negated, std::size_t count) {
    std::string text = negated ? "[^" : "[";
    for (std::size_t i = 0; i < count; ++i) webshell::append_utf8(text, char32_t(0x100 + 2 * i));
    return text + "]";
  };
  auto named_groups = [](std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += "(?<n" + std::to_string(i) + ">)";
    return text + "$";
  };
  struct Row {
    std::string pattern;
    std::string matched, missed;
  };
  const Row rows[] = {
      // Repeated bodies that make no states.
      {"(?:(?:(?:){99999}){99999}){99999}", "", ""},
      {"(?:(?:a{0}){99999}){99999}b", "b", "a"},
      {"(?:(?:|(?:)|){99999}){99999}x", "x", "y"},
      {"^(?:(?:(?:)*){99999}){99999}$", "", "a"},
      {"(?:(?:(?:(?:){99999}){99999}){99999}c){2}", "cc", "c"},
      // Classes of many single code points, and many group names.
      {spaced_class(false, 20000), "\u0102", "\u0101"},
      {spaced_class(false, 40000), "\u0102", "\u0101"},
      {spaced_class(true, 40000), "\u0101", "\u0102"},
      {named_groups(20000), "", ""},
  };
  for (const Row& row : rows) {
    const std::string head = row.pattern.substr(0, 40);
    auto regexp = Regexp::compile(row.pattern);
    ASSERT_TRUE(regexp) << head << ": " << regexp.error().message;
    EXPECT_LE(regexp->compile_steps(), 8 * row.pattern.size()) << head;
    EXPECT_TRUE(regexp->test(row.matched)) << head;
    if (!row.missed.empty()) {
      EXPECT_FALSE(regexp->test(row.missed)) << head;
    }
  }
  // A body that makes states still meets the limit on them.
  EXPECT_FALSE(Regexp::compile("(?:(?:(?:){99999}a){99999}){99999}"));
}

}  // namespace

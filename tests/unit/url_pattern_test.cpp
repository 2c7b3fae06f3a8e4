// URL patterns against the reference implementation: tests/urlpattern/expected.json is
// written by tests/urlpattern/oracle.mjs (the npm package urlpattern-polyfill) from
// tests/urlpattern/cases.json; the urlpattern_oracle ctest checks that it is current.
#include "webshell/web/url_pattern.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using webshell::Url;
using webshell::UrlPattern;
using webshell::UrlPatternComponent;

nlohmann::json reference_table() {
  // The table is found relative to this source file, not the working directory, so it is read from
  // the source tree whatever folder the test runs in.
  auto path = std::filesystem::path(__FILE__).parent_path().parent_path() / "urlpattern" / "expected.json";
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return nlohmann::json::parse(in);
}

TEST(UrlPattern, AgreesWithTheReference) {
  const std::pair<const char*, UrlPatternComponent> COMPONENTS[] = {
      {"protocol", UrlPatternComponent::Protocol}, {"username", UrlPatternComponent::Username},
      {"password", UrlPatternComponent::Password}, {"hostname", UrlPatternComponent::Hostname},
      {"port", UrlPatternComponent::Port},         {"pathname", UrlPatternComponent::Pathname},
      {"search", UrlPatternComponent::Search},     {"hash", UrlPatternComponent::Hash}};
  auto table = reference_table();
  // Guards against an empty or truncated table, with which the loop would pass without checking
  // anything.
  ASSERT_GT(table.size(), 20u);
  for (const auto& row : table) {
    auto text = row["pattern"].get<std::string>();
    auto pattern = UrlPattern::parse(text);
    // Validity must agree first; component and match checks run only for rows that both sides
    // accept.
    EXPECT_EQ(bool(pattern), row["valid"].get<bool>()) << text;
    if (!pattern || !row["valid"].get<bool>()) continue;
    for (auto& [name, which] : COMPONENTS)
      EXPECT_EQ(pattern->component(which), row["components"][name].get<std::string>()) << text << " " << name;
    // Each row maps addresses to the expected match, and an address the URL parser refuses fails
    // the test outright.
    for (auto& [address, expected] : row["matches"].items()) {
      auto url = Url::parse(address);
      ASSERT_TRUE(url) << address;
      EXPECT_EQ(pattern->matches(*url), expected.get<bool>()) << text << " against " << address;
    }
  }
}

TEST(UrlPattern, LongAddressesDoNotExhaustTheStack) {
  auto pattern = UrlPattern::parse("https://tavrinai.com/*");
  ASSERT_TRUE(pattern);
  // The path holds 500,000 characters and the query 200,000, so a matcher that recursed once per
  // character would run out of stack.
  auto url = Url::parse("https://tavrinai.com/" + std::string(500000, 'a') + "?" + std::string(200000, 'q'));
  ASSERT_TRUE(url);
  EXPECT_TRUE(pattern->matches(*url));
  // :rest+ has to take 5000 segments and leave "/end" to the literal, while "/ending" must fail
  // because the last segment differs.
  auto segments = UrlPattern::parse("https://tavrinai.com/:rest+/end");
  ASSERT_TRUE(segments);
  std::string path;
  for (int i = 0; i < 5000; ++i) path += "/seg";
  EXPECT_TRUE(segments->matches(*Url::parse("https://tavrinai.com" + path + "/end")));
  EXPECT_FALSE(segments->matches(*Url::parse("https://tavrinai.com" + path + "/ending")));
}

// Several wildcards against a long path, and custom groups that a backtracking engine
// explores exponentially: each match is one pass over the address.
TEST(UrlPattern, WildcardsAndGroupsMatchInOnePass) {
  std::string path;
  for (int i = 0; i < 10000; ++i) path += "/s";
  const auto long_url = *Url::parse("https://tavrinai.com" + path);
  struct Row {
    const char* pattern;
    bool match;
  };
  // With 10000 "/s" segments, a failing row makes a backtracking matcher try every split of the
  // path among the wildcards or the group's alternatives, so these rows finish only if each match
  // takes one pass.
  for (const Row& row : {Row{"https://tavrinai.com/*/*/*/*/*/b", false}, Row{"https://tavrinai.com/*/*/*/*/*/s", true},
                         Row{"https://tavrinai.com/:a*/:b*/:c*/b", false}, Row{"https://tavrinai.com/((?:s|/s)*)b", false},
                         Row{"https://tavrinai.com/((?:s|/s|/)*)", true}}) {
    auto pattern = UrlPattern::parse(row.pattern);
    ASSERT_TRUE(pattern) << row.pattern;
    EXPECT_EQ(pattern->matches(long_url), row.match) << row.pattern;
  }
}

}  // namespace

// The URL parser against a table made by a reference implementation of the URL Standard
// (tests/url/generate.mjs), plus the few properties the navigation policy leans on.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "webshell/web/url.h"

namespace {

using namespace std::literals;

struct Case {
  std::string_view input;
  bool valid = false;
  // A refused input's row holds only the two fields above.
  std::string_view href = {}, scheme = {}, username = {}, password = {};
  bool has_host = false;
  std::string_view host = {};
  int port = -1;
  std::string_view path = {};
  bool opaque = false;
  bool has_query = false;
  std::string_view query = {};
  bool has_fragment = false;
  std::string_view fragment = {};
};

const Case CASES[] = {
#include "tests/url/url_cases.inc"
};

std::string printable(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F) out.push_back(char(c));
    else out += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 0xF];
  }
  return out;
}

TEST(UrlParser, MatchesTheReferenceParser) {
  ASSERT_GT(std::size(CASES), 300u);
  for (const Case& c : CASES) {
    SCOPED_TRACE("input: " + printable(c.input));
    auto url = webshell::Url::parse(c.input);
    EXPECT_EQ(url.has_value(), c.valid);
    if (!url || !c.valid) continue;
    EXPECT_EQ(url->href(), c.href);
    EXPECT_EQ(url->scheme(), c.scheme);
    EXPECT_EQ(url->username(), c.username);
    EXPECT_EQ(url->password(), c.password);
    EXPECT_EQ(url->has_host(), c.has_host);
    EXPECT_EQ(url->host(), c.host);
    EXPECT_EQ(url->port() ? int(*url->port()) : -1, c.port);
    EXPECT_EQ(url->path(), c.path);
    EXPECT_EQ(url->has_opaque_path(), c.opaque);
    EXPECT_EQ(url->query().has_value(), c.has_query);
    EXPECT_EQ(url->query().value_or(""), c.query);
    EXPECT_EQ(url->fragment().has_value(), c.has_fragment);
    EXPECT_EQ(url->fragment().value_or(""), c.fragment);
  }
}

// Parsing what the parser wrote gives the same URL back.
TEST(UrlParser, SerialisationIsStable) {
  for (const Case& c : CASES) {
    if (!c.valid) continue;
    SCOPED_TRACE("input: " + printable(c.input));
    auto again = webshell::Url::parse(c.href);
    EXPECT_TRUE(again.has_value());
    if (again) {
      EXPECT_EQ(again->href(), c.href);
    }
  }
}

// Bytes that are not UTF-8 (a page can hand us anything) neither crash nor slip through
// as raw bytes: they become U+FFFD, percent-encoded or refused in a host.
TEST(UrlParser, IllFormedUtf8) {
  auto path = webshell::Url::parse("https://x.com/\xff\xfe"sv);
  ASSERT_TRUE(path);
  EXPECT_EQ(path->href(), "https://x.com/%EF%BF%BD%EF%BF%BD");
  EXPECT_FALSE(webshell::Url::parse("https://x\xc3.com/"sv));
  EXPECT_FALSE(webshell::Url::parse("https://x%ff.com/"sv));
}

// A refused text comes with the reason, as the standard names the failure.
TEST(UrlParser, SaysWhyATextIsNotAUrl) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "relative URL without a base"},
      {"/buddy-float", "relative URL without a base"},
      {"ht tps://tavrinai.com/", "relative URL without a base"},
      {"https://", "missing host"},
      {"https://user@/x", "missing host"},
      {"https://:443/x", "missing host"},
      {"https://tavrinai.com:99999/", "invalid port"},
      {"https://tavrinai.com:44a/", "invalid port"},
      {"https://[::1/", "invalid IPv6 address"},
      {"https://[1:2:3]/", "invalid IPv6 address"},
      {"https://1.2.3.256/", "invalid IPv4 address"},
      {"https://tavrin<ai.com/", "invalid domain name"},
      {"file://exa mple/x", "invalid domain name"},
      {"foo://a b/", "invalid host code point"},
  };
  for (auto& [input, reason] : cases) {
    auto url = webshell::Url::parse(input);
    ASSERT_FALSE(url) << input;
    EXPECT_EQ(url.error().message, reason) << input;
  }
}

}  // namespace

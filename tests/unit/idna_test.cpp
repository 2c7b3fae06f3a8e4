// Host names through the platform's IDNA conversion and the Bidi rule on top of it. The URL
// table (url_test.cpp) holds the volume; these few run on every platform, Windows included.
#include <gtest/gtest.h>

#include <string_view>

#include "webshell/web/idna.h"
#include "webshell/web/url.h"

namespace {

using namespace std::literals;

// The conversions read C text: a NUL would end the name there, and the part before it would
// pass for the whole host.
TEST(Idna, PlatformConversionRefusesANul) {
  for (auto name : {"tavrinai.com\0.\u00e9vil.example"sv, "\u00e9\0"sv, "\0\u00e9"sv, "xn--4db\0.com"sv})
    EXPECT_FALSE(webshell::platform_domain_to_ascii(name)) << name.size();
  EXPECT_EQ(webshell::platform_domain_to_ascii("\u00e9vil.example"), "xn--vil-9la.example");
}

TEST(Idna, HostsRefusedOrKeptAsTheStandardSays) {
  struct Row {
    std::string_view input;
    std::string_view host;  // empty: refused
  };
  const Row rows[] = {
      {"https://tavrinai.com%00.\u00e9vil.example/x", ""},
      {"https://tavrinai.com\0.\u00e9vil.example/x"sv, ""},
      // Forbidden code points count after the conversion, whose normalisation may compose them
      // into allowed ones; a soft hyphen maps to nothing on the way.
      {"https://<\u0338/", "xn--gdh"},
      {"https://>\u0338/", "xn--hdh"},
      {"https://<\u00ad\u0338/", "xn--gdh"},
      {"https://>\u00ad\u0338/", "xn--hdh"},
      {"https://<\u0301/", ""},
      // Bidi rule: a right-to-left label makes every label answer to it.
      {"https://\u05e9.com/", "xn--ueb.com"},
      {"https://\u05e9.1com/", ""},                  // a label may not start with a digit
      {"https://\u0634\u0031\u0661.com/", ""},       // European and Arabic-Indic digits together
      {"https://\u05e9\u0591.com/", "xn--ccb9o.com"},  // a mark may follow the last letter
      {"https://a\u05e9.com/", ""},
  };
  for (const Row& row : rows) {
    auto url = webshell::Url::parse(row.input);
    if (row.host.empty()) {
      EXPECT_FALSE(url) << row.input;
    } else {
      ASSERT_TRUE(url) << row.input;
      EXPECT_EQ(url->host(), row.host) << row.input;
    }
  }
}

}  // namespace

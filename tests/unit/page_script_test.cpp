/*
 * Checks the page script that build_page_script assembles. The script opens with a guard that
 * returns unless the page's host is the service host. It then assigns the style sheet to KX_CSS as
 * a JSON string literal, declares kxSpeed and kxAuth before the main body, and closes the outer
 * function. css_literal_of pulls the literal out by the marker and the next ";\n", so every
 * literal test relies on the literal holding no raw line feed.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "shell/constants.h"
#include "shell/page_script.h"

namespace {

using tavrin::build_page_script;

// Returns an empty string when the marker is absent. The result keeps the quotes: for "var
// KX_CSS=\"a\";\n" it gives "\"a\"".
std::string css_literal_of(const std::string& script) {
  const std::string marker = "var KX_CSS=";
  const auto start = script.find(marker);
  if (start == std::string::npos) return {};
  const auto from = start + marker.size();
  // If no ";\n" follows, end is npos and substr takes the rest of the script.
  const auto end = script.find(";\n", from);
  return script.substr(from, end - from);
}

TEST(PageScript, OpensWithTheHostGuardAndClosesTheOuterFunction) {
  const std::string script = build_page_script();
  const std::string head =
      "(function(){if(location.hostname!=='" + std::string(tavrin::SERVICE_HOST) + "')return;\nvar KX_CSS=\"";
  EXPECT_EQ(script.substr(0, head.size()), head);
  EXPECT_TRUE(script.ends_with("})();"));
}

TEST(PageScript, CarriesTheStyleSheetAsAJsonStringThatReadsBackUnchanged) {
  const std::string script = build_page_script();
  const std::string literal = css_literal_of(script);
  ASSERT_FALSE(literal.empty());
  // With exceptions off, a parse failure yields a discarded value, which the is_string assertion
  // rejects.
  const auto parsed = nlohmann::json::parse(literal, nullptr, /*allow_exceptions=*/false);
  ASSERT_TRUE(parsed.is_string());
  EXPECT_EQ(parsed.get<std::string>(), std::string(tavrin::page_style_sheet()));
  // Line feeds are escaped, so the literal stays on the first script line after the guard.
  EXPECT_EQ(literal.find('\n'), std::string::npos);
  // The default sheet must hold the progress rule, so the round trip above compares a sheet with
  // real content.
  EXPECT_NE(tavrin::page_style_sheet().find("#kx-progress"), std::string_view::npos);
}

TEST(PageScript, EscapesQuotesBackslashesAndControlsButKeepsUtf8) {
  const std::string script = build_page_script("example.test", "a\"b\\c\nd\te\x01 /* شريط */");
  EXPECT_EQ(css_literal_of(script), "\"a\\\"b\\\\c\\nd\\te\\u0001 /* شريط */\"");
  EXPECT_TRUE(script.starts_with("(function(){if(location.hostname!=='example.test')return;\nvar KX_CSS=\"a"));
  // A stray byte that is not UTF-8 becomes U+FFFD rather than failing the assembly.
  EXPECT_EQ(css_literal_of(build_page_script("example.test", "x\xffy")), "\"x\xEF\xBF\xBDy\"");
}

TEST(PageScript, DeclaresTheSpeedLayerAndSignInScreenBeforeTheMainBody) {
  const std::string script = build_page_script();
  // The search starts at the marker because the guard line itself ends in "return;\n", which would
  // otherwise be found first.
  const auto css_end = script.find(";\n", script.find("var KX_CSS="));
  const auto speed = script.find("function kxSpeed()");
  const auto auth = script.find("function kxAuth()");
  const auto body = script.find("var LAST_KEY = 'kx-last';");
  ASSERT_NE(speed, std::string::npos);
  ASSERT_NE(auth, std::string::npos);
  ASSERT_NE(body, std::string::npos);
  EXPECT_LT(css_end, speed);
  EXPECT_LT(speed, auth);
  EXPECT_LT(auth, body);
}

}  // namespace

#pragma once
// URL patterns in the sense of the URL Pattern standard, built from a constructor string
// ("https://example.com/*") without a base URL and with the default options, and matched
// against parsed URLs. Each of the eight components is parsed into a list of parts (fixed
// text, segment wildcards, full wildcards, regular-expression groups) and compiled, as the
// standard does, into one regular expression, which our own engine runs in linear time.
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webshell/web/regexp.h"
#include "webshell/result.h"
#include "webshell/web/url.h"

namespace webshell {

enum class UrlPatternComponent { Protocol, Username, Password, Hostname, Port, Pathname, Search, Hash };
inline constexpr std::size_t URL_PATTERN_COMPONENT_COUNT = 8;

struct UrlPatternPart {
  enum class Type { FixedText, Regexp, SegmentWildcard, FullWildcard };
  enum class Modifier { None, Optional, ZeroOrMore, OneOrMore };
  Type type = Type::FixedText;
  std::string value;  // fixed text, or the regular expression of a Regexp part
  Modifier modifier = Modifier::None;
  std::string name;
  std::string prefix;
  std::string suffix;
};

class UrlPattern {
 public:
  // Compiles a constructor string; the error says what did not parse.
  static Result<UrlPattern> parse(std::string_view constructor_string);

  bool matches(const Url& url) const;
  // A component's pattern string in its normalised form, as the standard reports it.
  const std::string& component(UrlPatternComponent which) const;

 private:
  struct Compiled {
    std::string pattern_string;
    Regexp regexp;
    bool matches(std::string_view input) const;
  };
  std::array<Compiled, URL_PATTERN_COMPONENT_COUNT> components_;
};

}  // namespace webshell

#pragma once
// Glob patterns for window and page labels: "?" one character, "*" any run of characters,
// "[abc]" / "[a-z]" one character of a set, "[!abc]" one character outside it. Matching is
// case-sensitive and "/" and "\" are ordinary characters (a "*" runs across them).
// Patterns and labels are read as UTF-8; a byte outside any well-formed sequence is a
// character of its own that equals only itself, so a pattern without special characters
// matches exactly the label with its bytes.
#include <string>
#include <string_view>
#include <vector>

#include "webshell/result.h"

namespace webshell {

class GlobPattern {
 public:
  // Fails on a set that is never closed.
  static Result<GlobPattern> compile(std::string_view pattern);

  const std::string& text() const { return text_; }
  bool matches(std::string_view label) const;

 private:
  struct Range {
    char32_t first;
    char32_t last;
  };
  struct Token {
    enum class Kind { Literal, AnyOne, AnyRun, Set };
    explicit Token(Kind k, char32_t c = 0) : kind(k), literal(c) {}
    Kind kind;
    char32_t literal = 0;
    bool negated = false;
    std::vector<Range> ranges;
  };
  bool token_matches(const Token& token, char32_t c) const;

  std::string text_;
  std::vector<Token> tokens_;
};

}  // namespace webshell

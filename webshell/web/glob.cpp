/*
 * Compiles a glob into tokens over code points and matches whole labels against them. Literals,
 * "?" and sets each consume one code point; a run of "*" becomes one AnyRun token that consumes
 * any number. Both pattern and label are split with utf8_code_points_exact.
 */
#include "webshell/web/glob.h"

#include "webshell/web/utf8.h"

namespace webshell {

Result<GlobPattern> GlobPattern::compile(std::string_view pattern) {
  GlobPattern glob;
  glob.text_ = std::string(pattern);
  std::u32string cps = utf8_code_points_exact(pattern);
  for (std::size_t i = 0; i < cps.size(); ++i) {
    char32_t c = cps[i];
    if (c == '?') {
      glob.tokens_.push_back(Token(Token::Kind::AnyOne));
    } else if (c == '*') {
      // "**" means the same as "*": labels have no path components to cross.
      if (glob.tokens_.empty() || glob.tokens_.back().kind != Token::Kind::AnyRun)
        glob.tokens_.push_back(Token(Token::Kind::AnyRun));
    } else if (c == '[') {
      Token set(Token::Kind::Set);
      std::size_t j = i + 1;
      // A "!" right after "[" negates the set, so "[!a-c]" matches anything but a, b or c.
      if (j < cps.size() && cps[j] == '!') {
        set.negated = true;
        ++j;
      }
      // A "]" right after the opening is a member, not the end of the set.
      bool first = true;
      bool closed = false;
      while (j < cps.size()) {
        if (cps[j] == ']' && !first) {
          closed = true;
          break;
        }
        first = false;
        // A "-" followed by "]" is a member, so "[a-]" holds "a" and "-".
        if (j + 2 < cps.size() && cps[j + 1] == '-' && cps[j + 2] != ']') {
          // A reversed range such as "z-a" is an error rather than an empty set.
          if (cps[j] > cps[j + 2]) return fail("invalid range in glob pattern \"" + glob.text_ + "\"");
          set.ranges.push_back({cps[j], cps[j + 2]});
          j += 3;
        } else {
          set.ranges.push_back({cps[j], cps[j]});
          ++j;
        }
      }
      if (!closed) return fail("unclosed character set in glob pattern \"" + glob.text_ + "\"");
      glob.tokens_.push_back(std::move(set));
      // i lands on the closing "]", and the loop's increment moves past it.
      i = j;
    } else {
      glob.tokens_.push_back(Token(Token::Kind::Literal, c));
    }
  }
  return glob;
}

bool GlobPattern::token_matches(const Token& token, char32_t c) const {
  switch (token.kind) {
    case Token::Kind::Literal: return token.literal == c;
    case Token::Kind::AnyOne: return true;
    case Token::Kind::AnyRun: return true;
    case Token::Kind::Set: {
      bool in = false;
      for (auto& range : token.ranges)
        if (c >= range.first && c <= range.last) in = true;
      // Negation flips membership: with "[!0-9]", "5" is in the ranges and so does not match.
      return in != token.negated;
    }
  }
  return false;
}

bool GlobPattern::matches(std::string_view label) const {
  std::u32string input = utf8_code_points_exact(label);
  // Greedy scan that backtracks only to the last "*": linear in practice, no recursion.
  std::size_t t = 0, i = 0;
  std::size_t star_t = std::string::npos, star_i = 0;
  while (i < input.size()) {
    // Each "*" records where it stands in both pattern and input; on a mismatch the scan retries
    // with that star taking one more code point. For "a*c" against "abc", "b" fails against "c",
    // so the star absorbs "b" and "c" then matches.
    if (t < tokens_.size() && tokens_[t].kind == Token::Kind::AnyRun) {
      star_t = t++;
      star_i = i;
    } else if (t < tokens_.size() && token_matches(tokens_[t], input[i])) {
      ++t;
      ++i;
    } else if (star_t != std::string::npos) {
      t = star_t + 1;
      i = ++star_i;
    } else {
      return false;
    }
  }
  while (t < tokens_.size() && tokens_[t].kind == Token::Kind::AnyRun) ++t;
  return t == tokens_.size();
}

}  // namespace webshell

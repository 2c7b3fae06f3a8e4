/*
 * Compiles a URL pattern constructor string into one anchored regular expression per URL
 * component, and tests parsed URLs against them. UrlPattern::parse first splits the text into
 * component strings, using a lenient tokenizer and a state machine. It then fills absent
 * components with "*", strips separators and a default port, and compiles each component.
 * Compiling runs a strict tokenizer and turns the tokens into parts: fixed text, or named or
 * numbered groups with a prefix, suffix and modifier. Each component's encoder canonicalizes the
 * fixed text, and the parts yield both the regexp and a normalized pattern string.
 * UrlPattern::matches requires every component's regexp to accept the URL's matching component.
 */
#include "webshell/web/url_pattern.h"

#include <algorithm>
#include <map>

#include "webshell/web/utf8.h"

namespace webshell {
namespace {

// ---- text helpers ----

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Identifier characters of names (":id"). Outside ASCII every letter-like code point is
// taken, which is wider than the Unicode identifier classes but never narrower.
bool is_valid_name_code_point(char32_t c, bool first) {
  if (c == '$' || c == '_' || is_ascii_alpha(c)) return true;
  // Digits and the two joiners are allowed only after the first position, so ":1a" yields no name
  // because '1' fails as a first code point.
  if (!first && (is_ascii_digit(c) || c == 0x200C || c == 0x200D)) return true;
  // Any code point from 0xAA upward counts, except the two excluded ranges and 0xFEFF.
  return c >= 0xAA && !(c >= 0x2000 && c <= 0x206F) && !(c >= 0x3000 && c <= 0x303F) && c != 0xFEFF;
}

// `text` with a backslash before each of `specials`.
std::string escape_each(std::string_view text, std::string_view specials) {
  std::string out;
  for (char c : text) {
    // Works byte by byte, and every special is ASCII, so bytes of multi-byte UTF-8 sequences are
    // never escaped; escape_each("a+b", "+") gives "a\+b".
    if (specials.find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// These are the pattern syntax characters, so escaped fixed text reads back through tokenize as
// Char or EscapedChar tokens only.
std::string escape_pattern_string(std::string_view text) { return escape_each(text, "+*?:{}()\\"); }

// Regexp metacharacters plus "/", so fixed text matches literally inside the generated expression.
std::string escape_regexp_string(std::string_view text) { return escape_each(text, ".+*?^${}()[]|/\\"); }

// Bytes below 0x20, above 0x7E or listed in `extra` become "%" plus two uppercase hex digits; a
// space with extra " " gives "%20", and byte 0xC3 gives "%C3".
std::string percent_encode(std::string_view bytes, std::string_view extra) {
  static const char* HEX = "0123456789ABCDEF";
  std::string out;
  for (char ch : bytes) {
    auto b = static_cast<unsigned char>(ch);
    if (b < 0x20 || b > 0x7E || extra.find(ch) != std::string_view::npos) {
      out.push_back('%');
      out.push_back(HEX[b >> 4]);
      out.push_back(HEX[b & 15]);
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement containing `from` is not
  // rescanned; replacing "#" by "%23" in "a#b#" gives "a%23b%23".
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// ---- tokenizer ----

enum class TokenType { Open, Close, Regexp, Name, Char, EscapedChar, OtherModifier, Asterisk, End, InvalidChar };

struct Token {
  TokenType type;
  // `value` is the token's payload: the name after ':' for Name, the character after '\' for
  // EscapedChar, the text inside the parentheses for Regexp.
  std::size_t index;  // code point index into the input
  std::u32string value;
};

enum class TokenizePolicy { Strict, Lenient };

// Scans code points and records one token per syntax element. Strict mode fails on the first
// error; Lenient mode records an InvalidChar token and resumes at the error's `next` position.
// Output always ends with an End token whose index is the input length.
Result<std::vector<Token>> tokenize(const std::u32string& input, TokenizePolicy policy) {
  std::vector<Token> tokens;
  std::size_t index = 0;
  auto add = [&](TokenType type, std::size_t next, std::size_t value_pos, std::size_t value_len) {
    // The token keeps the position where it starts; only then does `index` move on to `next`.
    tokens.push_back({type, index, input.substr(value_pos, value_len)});
    index = next;
  };
  // A lenient tokenizer keeps going and marks the offending text as an invalid character.
  auto error = [&](std::size_t next, std::size_t value_pos) -> bool {
    if (policy == TokenizePolicy::Strict) return false;
    // The invalid token spans value_pos up to next; for a ':' with no name, error(start, index)
    // records just ":" and scanning resumes after it.
    add(TokenType::InvalidChar, next, value_pos, next - value_pos);
    return true;
  };
  const std::size_t n = input.size();
  while (index < n) {
    char32_t c = input[index];
    if (c == '*') { add(TokenType::Asterisk, index + 1, index, 1); continue; }
    if (c == '+' || c == '?') { add(TokenType::OtherModifier, index + 1, index, 1); continue; }
    if (c == '\\') {
      // A backslash as the last code point has nothing to escape.
      if (index == n - 1) {
        if (!error(index + 1, index)) return fail("a pattern may not end with \"\\\"");
        continue;
      }
      // Both the backslash and the escaped character are consumed; the value is only the escaped
      // character.
      add(TokenType::EscapedChar, index + 2, index + 1, 1);
      continue;
    }
    if (c == '{') { add(TokenType::Open, index + 1, index, 1); continue; }
    if (c == '}') { add(TokenType::Close, index + 1, index, 1); continue; }
    if (c == ':') {
      std::size_t pos = index + 1, start = pos;
      while (pos < n && is_valid_name_code_point(input[pos], pos == start)) ++pos;
      if (pos <= start) {
        if (!error(start, index)) return fail("a \":\" must be followed by a name");
        continue;
      }
      add(TokenType::Name, pos, start, pos - start);
      continue;
    }
    if (c == '(') {
      // depth counts open parentheses, starting with the one at `index`; start is the first code
      // point inside the group.
      std::size_t depth = 1, pos = index + 1, start = pos;
      bool failed = false;
      while (pos < n) {
        char32_t r = input[pos];
        // Non-ASCII text, or a '?' right after the opening parenthesis, makes the group invalid.
        if (r > 0x7F || (pos == start && r == '?')) {
          failed = true;
          break;
        }
        if (r == '\\') {
          // An escape skips two code points, so an escaped ')' never closes the group; it must
          // have an ASCII character after it.
          if (pos == n - 1 || input[pos + 1] > 0x7F) {
            failed = true;
            break;
          }
          pos += 2;
          continue;
        }
        if (r == ')') {
          if (--depth == 0) {
            ++pos;
            break;
          }
        } else if (r == '(') {
          ++depth;
          // A nested '(' must be directly followed by '?', so nested capturing groups are refused.
          if (pos == n - 1 || input[pos + 1] != '?') {
            failed = true;
            break;
          }
        }
        ++pos;
      }
      if (!failed && depth != 0) failed = true;
      // pos is one past the closing ')', so pos - start - 1 is the content length; "(\d+)" at
      // index 0 gives start 1, pos 5 and value "\d+", while "()" fails.
      if (!failed && pos - start - 1 == 0) failed = true;
      if (failed) {
        if (!error(start, index)) return fail("invalid regular expression group in pattern");
        continue;
      }
      add(TokenType::Regexp, pos, start, pos - start - 1);
      continue;
    }
    // Everything else, including ')', '/' and '.', is a plain character.
    add(TokenType::Char, index + 1, index, 1);
  }
  // component_string relies on this End token to supply the end position of the last component.
  tokens.push_back({TokenType::End, n, {}});
  return tokens;
}

// ---- pattern strings ----

struct Options {
  // A segment wildcard never crosses the delimiter; a single character equal to `prefix` right
  // before a group is taken as that group's prefix.
  std::string delimiter;  // "", "." or "/"
  std::string prefix;     // "" or "/"
};
const Options DEFAULT_OPTIONS{"", ""};
const Options HOSTNAME_OPTIONS{".", ""};
const Options PATHNAME_OPTIONS{"/", "/"};

std::string segment_wildcard_regexp(const Options& options) {
  // For PATHNAME_OPTIONS this gives "[^\/]+?", a lazy run of characters other than "/".
  return "[^" + escape_regexp_string(options.delimiter) + "]+?";
}
constexpr std::string_view FULL_WILDCARD_REGEXP = ".*";

using Encoder = Result<std::string> (*)(const std::string&);

// Walks the tokens with the cursor `at`. Fixed text builds up in `pending` and is flushed as a
// single part before any group part is added. Each group part takes its given name, or else the
// next number. Lookahead stays in bounds because End is the last token and is consumed only when
// nothing else fits.
Result<std::vector<UrlPatternPart>> parse_pattern_string(const std::string& text, const Options& options,
                                                         Encoder encode) {
  using Part = UrlPatternPart;
  std::u32string input = utf8_code_points(text);
  auto tokenized = tokenize(input, TokenizePolicy::Strict);
  if (!tokenized) return std::unexpected(tokenized.error());
  const std::vector<Token>& tokens = *tokenized;
  const std::string segment = segment_wildcard_regexp(options);
  std::vector<Part> parts;
  std::string pending;
  std::size_t at = 0;
  int next_numeric_name = 0;

  auto try_consume = [&](TokenType type) -> const Token* {
    if (tokens[at].type != type) return nullptr;
    return &tokens[at++];
  };
  auto try_consume_modifier = [&]() {
    const Token* token = try_consume(TokenType::OtherModifier);
    return token ? token : try_consume(TokenType::Asterisk);
  };
  // A '*' counts as a full wildcard only when no name was taken; after a name it stays behind as a
  // modifier, so ":id*" is a segment named "id" with ZeroOrMore.
  auto try_consume_regexp_or_wildcard = [&](const Token* name) {
    const Token* token = try_consume(TokenType::Regexp);
    if (!name && !token) token = try_consume(TokenType::Asterisk);
    return token;
  };
  // Collects the literal text inside braces, used for a group's prefix and suffix.
  auto consume_text = [&]() {
    std::string result;
    for (;;) {
      const Token* token = try_consume(TokenType::Char);
      if (!token) token = try_consume(TokenType::EscapedChar);
      if (!token) break;
      result += utf8_encode(token->value);
    }
    return result;
  };
  // Encodes the accumulated text and appends it as a part with only its value set, then empties
  // the buffer.
  auto flush_pending = [&]() -> Result<void> {
    if (pending.empty()) return {};
    auto encoded = encode(pending);
    if (!encoded) return std::unexpected(encoded.error());
    pending.clear();
    Part fixed;
    fixed.value = *encoded;
    parts.push_back(std::move(fixed));
    return {};
  };
  auto add_part = [&](std::string prefix, const Token* name_token, const Token* regexp_or_wildcard,
                      std::string suffix, const Token* modifier_token) -> Result<void> {
    Part::Modifier modifier = Part::Modifier::None;
    if (modifier_token) {
      char32_t m = modifier_token->value[0];
      modifier = m == '?' ? Part::Modifier::Optional : m == '*' ? Part::Modifier::ZeroOrMore : Part::Modifier::OneOrMore;
    }
    // Braced text with no group and no modifier, such as "{abc}", just joins the pending fixed
    // text.
    if (!name_token && !regexp_or_wildcard && modifier == Part::Modifier::None) {
      pending += prefix;
      return {};
    }
    if (auto flushed = flush_pending(); !flushed) return flushed;
    // Braced text with a modifier, such as "{abc}?", becomes its own fixed part carrying the
    // modifier; an empty "{}?" adds nothing.
    if (!name_token && !regexp_or_wildcard) {
      if (prefix.empty()) return {};
      auto encoded = encode(prefix);
      if (!encoded) return std::unexpected(encoded.error());
      Part fixed;
      fixed.value = *encoded;
      fixed.modifier = modifier;
      parts.push_back(std::move(fixed));
      return {};
    }
    std::string regexp_value;
    // With no regexp token the segment wildcard is used; '*' gives the full wildcard; otherwise
    // the group's own text is used.
    if (!regexp_or_wildcard) regexp_value = segment;
    else if (regexp_or_wildcard->type == TokenType::Asterisk) regexp_value = FULL_WILDCARD_REGEXP;
    else regexp_value = utf8_encode(regexp_or_wildcard->value);
    Part part;
    part.type = Part::Type::Regexp;
    // A custom regexp equal to a wildcard's text is stored as that wildcard type, so "(.*)" and
    // "*" yield the same part.
    if (regexp_value == segment) {
      part.type = Part::Type::SegmentWildcard;
      regexp_value.clear();
    } else if (regexp_value == FULL_WILDCARD_REGEXP) {
      part.type = Part::Type::FullWildcard;
      regexp_value.clear();
    }
    if (name_token) part.name = utf8_encode(name_token->value);
    else part.name = std::to_string(next_numeric_name++);
    // Names must be unique across all parts, so ":a/:a" fails.
    for (auto& existing : parts)
      if (existing.name == part.name) return fail("duplicate group name \"" + part.name + "\" in pattern");
    auto encoded_prefix = encode(prefix);
    if (!encoded_prefix) return std::unexpected(encoded_prefix.error());
    auto encoded_suffix = encode(suffix);
    if (!encoded_suffix) return std::unexpected(encoded_suffix.error());
    part.value = regexp_value;
    part.modifier = modifier;
    part.prefix = *encoded_prefix;
    part.suffix = *encoded_suffix;
    parts.push_back(std::move(part));
    return {};
  };

  while (at < tokens.size()) {
    const Token* char_token = try_consume(TokenType::Char);
    const Token* name_token = try_consume(TokenType::Name);
    const Token* regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
    if (name_token || regexp_or_wildcard) {
      std::string prefix = char_token ? utf8_encode(char_token->value) : "";
      // A single character before a group is its prefix only if it equals options.prefix; in
      // pathnames "/:id" gets prefix "/", while "-:id" leaves "-" as fixed text.
      if (!prefix.empty() && prefix != options.prefix) {
        pending += prefix;
        prefix.clear();
      }
      // Pending text is flushed before the modifier is read, so it lands before the group part.
      if (auto flushed = flush_pending(); !flushed) return std::unexpected(flushed.error());
      const Token* modifier = try_consume_modifier();
      if (auto added = add_part(prefix, name_token, regexp_or_wildcard, "", modifier); !added)
        return std::unexpected(added.error());
      continue;
    }
    // A Char that was already consumed above but not followed by a group is reused here as fixed
    // text.
    const Token* fixed = char_token ? char_token : try_consume(TokenType::EscapedChar);
    if (fixed) {
      pending += utf8_encode(fixed->value);
      continue;
    }
    if (try_consume(TokenType::Open)) {
      std::string prefix = consume_text();
      const Token* name = try_consume(TokenType::Name);
      const Token* regexp = try_consume_regexp_or_wildcard(name);
      std::string suffix = consume_text();
      if (!try_consume(TokenType::Close)) return fail("a \"{\" group is not closed");
      const Token* modifier = try_consume_modifier();
      if (auto added = add_part(prefix, name, regexp, suffix, modifier); !added)
        return std::unexpected(added.error());
      continue;
    }
    // Nothing else fits, so only End is accepted; a stray '}' or a leading modifier such as "?"
    // fails here.
    if (auto flushed = flush_pending(); !flushed) return std::unexpected(flushed.error());
    if (!try_consume(TokenType::End)) return fail("unexpected character in pattern");
  }
  return parts;
}

std::string_view modifier_text(UrlPatternPart::Modifier modifier) {
  switch (modifier) {
    case UrlPatternPart::Modifier::Optional: return "?";
    case UrlPatternPart::Modifier::ZeroOrMore: return "*";
    case UrlPatternPart::Modifier::OneOrMore: return "+";
    default: return "";
  }
}

// Rebuilds a normalized pattern string from the parts. Braces and escapes are added only where
// reading the output back through parse_pattern_string would otherwise yield different parts.
std::string generate_pattern_string(const std::vector<UrlPatternPart>& parts, const Options& options) {
  using Part = UrlPatternPart;
  std::string result;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const Part& part = parts[i];
    const Part* previous = i > 0 ? &parts[i - 1] : nullptr;
    const Part* next = i + 1 < parts.size() ? &parts[i + 1] : nullptr;
    if (part.type == Part::Type::FixedText) {
      if (part.modifier == Part::Modifier::None) {
        result += escape_pattern_string(part.value);
      } else {
        result += "{" + escape_pattern_string(part.value) + "}";
        result += modifier_text(part.modifier);
      }
      continue;
    }
    // Numbered groups are printed without ":name"; any name starting with a non-digit is printed.
    bool custom_name = part.name.empty() || !is_ascii_digit(char32_t(part.name[0]));
    // Braces are needed for any suffix, and for any prefix other than the one the parser takes on
    // its own.
    bool needs_grouping = !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
    // A named segment wildcard followed directly by text that could continue its name, or by a
    // numbered group, would merge on reparse, so ":id" followed by fixed "x" is printed as
    // "{:id}x".
    if (!needs_grouping && custom_name && part.type == Part::Type::SegmentWildcard &&
        part.modifier == Part::Modifier::None && next && next->prefix.empty() && next->suffix.empty()) {
      if (next->type == Part::Type::FixedText) {
        std::u32string value = utf8_code_points(next->value);
        if (!value.empty() && is_valid_name_code_point(value[0], false)) needs_grouping = true;
      } else if (!next->name.empty() && is_ascii_digit(char32_t(next->name[0]))) {
        needs_grouping = true;
      }
    }
    // A prefix-less group after fixed text ending in the prefix character is braced, so fixed "/"
    // then ":id" prints "/{:id}" and not "/:id", which would reparse with prefix "/".
    if (!needs_grouping && part.prefix.empty() && previous && previous->type == Part::Type::FixedText &&
        !previous->value.empty() && !options.prefix.empty() && previous->value.back() == options.prefix[0])
      needs_grouping = true;
    if (needs_grouping) result += "{";
    result += escape_pattern_string(part.prefix);
    if (custom_name) result += ":" + part.name;
    if (part.type == Part::Type::Regexp) {
      result += "(" + part.value + ")";
    } else if (part.type == Part::Type::SegmentWildcard && !custom_name) {
      result += "(" + segment_wildcard_regexp(options) + ")";
    } else if (part.type == Part::Type::FullWildcard) {
      // A bare "*" is used only where it cannot be read as the previous part's modifier; after a
      // group with no modifier and no prefix, "(.*)" is printed instead.
      if (!custom_name && (!previous || previous->type == Part::Type::FixedText ||
                           previous->modifier != Part::Modifier::None || needs_grouping || !part.prefix.empty()))
        result += "*";
      else
        result += "(.*)";
    }
    // A suffix starting with a name character gets a backslash so it is not read as part of the
    // name, as in "{:id\x}".
    if (part.type == Part::Type::SegmentWildcard && custom_name && !part.suffix.empty()) {
      std::u32string suffix = utf8_code_points(part.suffix);
      if (is_valid_name_code_point(suffix[0], false)) result += "\\";
    }
    result += escape_pattern_string(part.suffix);
    if (needs_grouping) result += "}";
    result += modifier_text(part.modifier);
  }
  return result;
}

// ---- canonicalisation of fixed text, per component ----

Result<std::string> canonicalize_protocol(const std::string& value) {
  if (value.empty()) return value;
  auto url = Url::parse(value + "://dummy.test");
  if (!url || url->scheme() != [&] {
        std::string lower = value;
        for (auto& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        return lower;
      }())
    return fail("invalid protocol \"" + value + "\" in pattern");
  return url->scheme();
}

Result<std::string> canonicalize_userinfo(const std::string& value) {
  // Percent-encodes controls, non-ASCII bytes and the listed delimiters; nothing is parsed.
  return percent_encode(value, " \"#<>?`{}/:;=@[\\]^|");
}

// A hostname holding a forbidden host code point or "%" is refused as written: parsed as
// part of an address, its tabs and newlines would be dropped and its escapes decoded first.
Result<std::string> canonicalize_hostname(const std::string& value) {
  // The literal begins with a NUL, so the explicit length (sizeof minus the terminator) keeps that
  // NUL in the set; a plain C-string view would end at it.
  static constexpr char FORBIDDEN[] = "\0\t\n\r #%/:<>?@[\\]^|";
  if (value.empty()) return value;
  if (value.find_first_of(std::string_view(FORBIDDEN, sizeof FORBIDDEN - 1)) != std::string::npos)
    return fail("invalid hostname \"" + value + "\" in pattern");
  auto url = Url::parse("https://" + value + "/");
  if (!url) return fail("invalid hostname \"" + value + "\" in pattern");
  // Returns the host as the parser normalized it.
  return url->host();
}

// Accepts only hex digits, brackets and colons and lowercases them; the text is not parsed as an
// address.
Result<std::string> canonicalize_ipv6_hostname(const std::string& value) {
  std::string out;
  for (char c : value) {
    auto u = static_cast<unsigned char>(c);
    if (!std::isxdigit(u) && c != '[' && c != ']' && c != ':') return fail("invalid IPv6 hostname in pattern");
    out.push_back(char(std::tolower(u)));
  }
  return out;
}

// Digits only, and the limit is checked after each digit so the value cannot wrap; "0080" gives
// "80", while "65536" and "8a" fail.
Result<std::string> canonicalize_port(const std::string& value) {
  if (value.empty()) return value;
  unsigned long port = 0;
  for (char c : value) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return fail("invalid port \"" + value + "\" in pattern");
    port = port * 10 + unsigned(c - '0');
    if (port > 65535) return fail("invalid port \"" + value + "\" in pattern");
  }
  return std::to_string(port);
}

// Text that a URL parser given the whole address would strip or split on is written
// percent-encoded first, as it would be within its component.
Result<std::string> canonicalize_pathname(const std::string& value) {
  if (value.empty()) return value;
  bool leading_slash = value[0] == '/';
  // Text without a leading slash gets "/-" so the parser sees an absolute path, and those two
  // characters are cut off afterwards; "a/./b" becomes "/-a/./b", then "/-a/b", then "a/b".
  std::string modified = leading_slash ? value : "/-" + value;
  // "%" stays as written, so that "%2e" segments are dot segments here as in a parsed URL.
  modified = replace_all(replace_all(replace_all(modified, "?", "%3F"), "#", "%23"), " ", "%20");
  auto url = Url::parse("https://dummy.test" + modified);
  if (!url) return fail("invalid pathname \"" + value + "\" in pattern");
  const std::string& path = url->path();
  if (leading_slash) return path;
  // Dot segments may have taken the "/-" added above: "x/.." leaves "/".
  return path.size() > 2 ? path.substr(2) : "";
}

// Only controls and non-ASCII bytes are encoded, since no slash handling applies to opaque paths.
Result<std::string> canonicalize_opaque_pathname(const std::string& value) { return percent_encode(value, ""); }

Result<std::string> canonicalize_search(const std::string& value) {
  if (value.empty()) return value;
  // '#' and spaces are encoded first so the parser keeps the whole value in the query.
  auto url = Url::parse("dummy://dummy.test/?" + replace_all(replace_all(value, "#", "%23"), " ", "%20"));
  if (!url || !url->query()) return fail("invalid search \"" + value + "\" in pattern");
  return *url->query();
}

// Spaces are encoded first so the whole value lands in the fragment.
Result<std::string> canonicalize_hash(const std::string& value) {
  if (value.empty()) return value;
  auto url = Url::parse("dummy://dummy.test/#" + replace_all(value, " ", "%20"));
  if (!url || !url->fragment()) return fail("invalid hash \"" + value + "\" in pattern");
  return *url->fragment();
}

// ---- constructor strings ----

enum class State { Init, Protocol, Authority, Username, Password, Hostname, Port, Pathname, Search, Hash, Done };

// The compiled protocol regexp is tested against each of these; any match makes the pattern
// special.
constexpr std::array<std::string_view, 6> SPECIAL_SCHEMES = {"ftp", "file", "http", "https", "ws", "wss"};

std::optional<std::string_view> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return "80";
  if (scheme == "https" || scheme == "wss") return "443";
  if (scheme == "ftp") return "21";
  return std::nullopt;
}

using ComponentStrings = std::array<std::optional<std::string>, URL_PATTERN_COMPONENT_COUNT>;

std::size_t slot(UrlPatternComponent c) { return static_cast<std::size_t>(c); }

// Holds the normalized pattern string, the parts and the compiled expression for one component.
struct CompiledComponent {
  std::string pattern_string;
  std::vector<UrlPatternPart> parts;
  Regexp regexp;
};

// The component's regular expression, as the standard generates it from the parts.
std::string generate_regular_expression(const std::vector<UrlPatternPart>& parts, const Options& options) {
  using Part = UrlPatternPart;
  std::string result = "^";
  for (const Part& part : parts) {
    const std::string modifier(modifier_text(part.modifier));
    if (part.type == Part::Type::FixedText) {
      if (part.modifier == Part::Modifier::None) result += escape_regexp_string(part.value);
      else result += "(?:" + escape_regexp_string(part.value) + ")" + modifier;
      continue;
    }
    std::string value = part.type == Part::Type::SegmentWildcard ? segment_wildcard_regexp(options)
                        : part.type == Part::Type::FullWildcard  ? std::string(FULL_WILDCARD_REGEXP)
                                                                 : part.value;
    // None and Optional match one occurrence at most, so the modifier can follow the group
    // directly.
    const bool single = part.modifier == Part::Modifier::None || part.modifier == Part::Modifier::Optional;
    if (part.prefix.empty() && part.suffix.empty()) {
      result += single ? "(" + value + ")" + modifier : "((?:" + value + ")" + modifier + ")";
      continue;
    }
    const std::string prefix = escape_regexp_string(part.prefix), suffix = escape_regexp_string(part.suffix);
    if (single) {
      result += "(?:" + prefix + "(" + value + ")" + suffix + ")" + modifier;
      continue;
    }
    // Repetition repeats suffix+prefix between values inside one capture; "/:id+" gives
    // "(?:\/((?:[^\/]+?)(?:\/(?:[^\/]+?))*))", and ZeroOrMore adds a final "?" to make the whole
    // group optional.
    result += "(?:" + prefix + "((?:" + value + ")(?:" + suffix + prefix + "(?:" + value + "))*)" + suffix + ")";
    if (part.modifier == Part::Modifier::ZeroOrMore) result += "?";
  }
  // Both anchors force the whole component string to match.
  return result + "$";
}

Result<CompiledComponent> compile_component(const std::string& text, Encoder encode, const Options& options) {
  auto parts = parse_pattern_string(text, options, encode);
  if (!parts) return std::unexpected(parts.error());
  auto regexp = Regexp::compile(generate_regular_expression(*parts, options));
  // The regexp compiler's message is prefixed with the pattern text to show which component
  // failed.
  if (!regexp) return fail("pattern \"" + text + "\": " + regexp.error().message);
  // The stored pattern string is regenerated from the parts, so it is the normalized form and not
  // the input text.
  return CompiledComponent{generate_pattern_string(*parts, options), std::move(*parts), std::move(*regexp)};
}

// Splits a constructor string into component strings with a state machine over lenient tokens.
// When a separator ends a component, change_state stores the text from component_start up to the
// current token. Tokens inside "{...}" are skipped, so separators there never switch state. Init
// and Authority rewind to the component start and rescan once the kind of text is known.
Result<ComponentStrings> parse_constructor_string(std::string_view text) {
  std::u32string input = utf8_code_points(text);
  auto tokenized = tokenize(input, TokenizePolicy::Lenient);
  if (!tokenized) return std::unexpected(tokenized.error());
  const std::vector<Token>& tokens = *tokenized;
  ComponentStrings result;
  State state = State::Init;
  std::size_t component_start = 0, token_index = 0, token_increment = 1;
  int group_depth = 0, ipv6_depth = 0;
  bool protocol_special = false;

  // An index past the end reads the End token, so lookahead such as token_index + 2 never leaves
  // the vector.
  auto safe = [&](std::size_t i) -> const Token& { return i < tokens.size() ? tokens[i] : tokens.back(); };
  // Only literal characters act as separators: Char, EscapedChar or InvalidChar tokens with
  // exactly that value.
  auto plain_char = [&](std::size_t i, char32_t value) {
    const Token& token = safe(i);
    if (token.value.size() != 1 || token.value[0] != value) return false;
    return token.type == TokenType::Char || token.type == TokenType::EscapedChar ||
           token.type == TokenType::InvalidChar;
  };
  // A '?' read as a modifier token still starts the search, unless it follows a name, regexp,
  // closing brace or '*' that it could modify.
  auto is_search_prefix = [&]() {
    if (plain_char(token_index, '?')) return true;
    if (tokens[token_index].value != U"?") return false;
    if (token_index == 0) return true;
    TokenType previous = safe(token_index - 1).type;
    return !(previous == TokenType::Name || previous == TokenType::Regexp || previous == TokenType::Close ||
             previous == TokenType::Asterisk);
  };
  // Takes the original code points between the start token and the current token, escapes
  // included.
  auto component_string = [&]() {
    std::size_t begin = safe(component_start).index;
    std::size_t end = tokens[token_index].index;
    return utf8_encode(std::u32string_view(input).substr(begin, end - begin));
  };
  auto component_of = [](State s) -> std::optional<UrlPatternComponent> {
    switch (s) {
      case State::Protocol: return UrlPatternComponent::Protocol;
      case State::Username: return UrlPatternComponent::Username;
      case State::Password: return UrlPatternComponent::Password;
      case State::Hostname: return UrlPatternComponent::Hostname;
      case State::Port: return UrlPatternComponent::Port;
      case State::Pathname: return UrlPatternComponent::Pathname;
      case State::Search: return UrlPatternComponent::Search;
      case State::Hash: return UrlPatternComponent::Hash;
      default: return std::nullopt;
    }
  };
  auto in = [](State s, std::initializer_list<State> set) { return std::find(set.begin(), set.end(), s) != set.end(); };
  auto& res = result;
  auto has = [&](UrlPatternComponent c) { return res[slot(c)].has_value(); };
  auto change_state = [&](State next, std::size_t skip) {
    if (auto c = component_of(state)) result[slot(*c)] = component_string();
    if (state != State::Init && next != State::Done) {
      if (in(state, {State::Protocol, State::Authority, State::Username, State::Password}) &&
          in(next, {State::Port, State::Pathname, State::Search, State::Hash}) && !has(UrlPatternComponent::Hostname))
        result[slot(UrlPatternComponent::Hostname)] = "";
      if (in(state, {State::Protocol, State::Authority, State::Username, State::Password, State::Hostname, State::Port}) &&
          in(next, {State::Search, State::Hash}) && !has(UrlPatternComponent::Pathname))
        result[slot(UrlPatternComponent::Pathname)] = protocol_special ? "/" : "";
      if (in(state, {State::Protocol, State::Authority, State::Username, State::Password, State::Hostname, State::Port,
                     State::Pathname}) &&
          next == State::Hash && !has(UrlPatternComponent::Search))
        result[slot(UrlPatternComponent::Search)] = "";
    }
    state = next;
    // skip consumes the separator tokens; token_increment is zeroed because token_index has
    // already moved.
    token_index += skip;
    component_start = token_index;
    token_increment = 0;
  };
  auto rewind = [&]() {
    // Returns to the component's first token without advancing, so that token is rescanned in the
    // new state.
    token_index = component_start;
    token_increment = 0;
  };
  auto rewind_to = [&](State next) {
    rewind();
    state = next;
  };

  while (token_index < tokens.size()) {
    token_increment = 1;
    const Token& token = tokens[token_index];
    if (token.type == TokenType::End) {
      // Reaching the end with no ':' means a relative pattern; it is rescanned from the start as a
      // hash, search or pathname.
      if (state == State::Init) {
        rewind();
        if (plain_char(token_index, '#')) change_state(State::Hash, 1);
        else if (is_search_prefix()) change_state(State::Search, 1);
        else change_state(State::Pathname, 0);
        token_index += token_increment;
        continue;
      }
      if (state == State::Authority) {
        // The authority ended with no '@' or separator, so the whole text is rescanned as a
        // hostname.
        rewind_to(State::Hostname);
        token_index += token_increment;
        continue;
      }
      change_state(State::Done, 0);
      break;
    }
    if (token.type == TokenType::Open) {
      // Everything up to the matching '}' belongs to the current component.
      ++group_depth;
      token_index += token_increment;
      continue;
    }
    if (group_depth > 0) {
      if (token.type == TokenType::Close) {
        --group_depth;
      } else {
        token_index += token_increment;
        continue;
      }
    }
    switch (state) {
      case State::Init:
        // A ':' means the text so far is a protocol, so it is rescanned from the start in the
        // Protocol state.
        if (plain_char(token_index, ':')) rewind_to(State::Protocol);
        break;
      case State::Protocol:
        if (plain_char(token_index, ':')) {
          auto protocol = compile_component(component_string(), canonicalize_protocol, DEFAULT_OPTIONS);
          if (!protocol) return std::unexpected(protocol.error());
          // A protocol pattern such as "http{s}?" matches both "http" and "https", so it counts as
          // special.
          for (auto scheme : SPECIAL_SCHEMES)
            if (protocol->regexp.test(scheme)) protocol_special = true;
          State next = State::Pathname;
          std::size_t skip = 1;
          // "://" consumes three tokens; a special scheme without slashes, as in "https:a.test",
          // still goes to Authority, skipping only the ':'.
          if (plain_char(token_index + 1, '/') && plain_char(token_index + 2, '/')) {
            next = State::Authority;
            skip = 3;
          } else if (protocol_special) {
            next = State::Authority;
          }
          change_state(next, skip);
        }
        break;
      case State::Authority:
        // An '@' shows that user info is present, so the authority is rescanned as a username; a
        // '/', '?' or '#' first means there is none.
        if (plain_char(token_index, '@')) rewind_to(State::Username);
        else if (plain_char(token_index, '/') || is_search_prefix() || plain_char(token_index, '#'))
          rewind_to(State::Hostname);
        break;
      case State::Username:
        if (plain_char(token_index, ':')) change_state(State::Password, 1);
        else if (plain_char(token_index, '@')) change_state(State::Hostname, 1);
        break;
      case State::Password:
        if (plain_char(token_index, '@')) change_state(State::Hostname, 1);
        break;
      case State::Hostname:
        // ipv6_depth keeps colons inside brackets from being read as the port separator.
        if (plain_char(token_index, '[')) ++ipv6_depth;
        else if (plain_char(token_index, ']')) --ipv6_depth;
        else if (plain_char(token_index, ':') && ipv6_depth == 0) change_state(State::Port, 1);
        else if (plain_char(token_index, '/')) change_state(State::Pathname, 0);
        else if (is_search_prefix()) change_state(State::Search, 1);
        else if (plain_char(token_index, '#')) change_state(State::Hash, 1);
        break;
      case State::Port:
        if (plain_char(token_index, '/')) change_state(State::Pathname, 0);
        else if (is_search_prefix()) change_state(State::Search, 1);
        else if (plain_char(token_index, '#')) change_state(State::Hash, 1);
        break;
      case State::Pathname:
        if (is_search_prefix()) change_state(State::Search, 1);
        else if (plain_char(token_index, '#')) change_state(State::Hash, 1);
        break;
      case State::Search:
        if (plain_char(token_index, '#')) change_state(State::Hash, 1);
        break;
      case State::Hash:
      case State::Done:
        break;
    }
    token_index += token_increment;
  }
  // A host without a port means the scheme's default port, not any port.
  if (has(UrlPatternComponent::Hostname) && !has(UrlPatternComponent::Port))
    result[slot(UrlPatternComponent::Port)] = "";
  return result;
}

}  // namespace

Result<UrlPattern> UrlPattern::parse(std::string_view constructor_string) {
  auto init = parse_constructor_string(constructor_string);
  if (!init) return std::unexpected(init.error());
  ComponentStrings& strings = *init;
  if (!strings[slot(UrlPatternComponent::Protocol)])
    return fail("pattern \"" + std::string(constructor_string) + "\" is relative and has no base URL");
  for (auto& value : strings)
    if (!value) value = "*";
  std::string& protocol_text = *strings[slot(UrlPatternComponent::Protocol)];
  // Removes a separator character left at the edge of a component if one is there.
  if (protocol_text.ends_with(':')) protocol_text.pop_back();
  std::string& search_text = *strings[slot(UrlPatternComponent::Search)];
  if (search_text.starts_with('?')) search_text.erase(0, 1);
  std::string& hash_text = *strings[slot(UrlPatternComponent::Hash)];
  if (hash_text.starts_with('#')) hash_text.erase(0, 1);
  std::string& port_text = *strings[slot(UrlPatternComponent::Port)];
  if (auto port = default_port(protocol_text); port && port_text == *port) port_text.clear();

  UrlPattern pattern;
  // Compiles one component and keeps only its pattern string and regexp.
  auto set = [&](UrlPatternComponent which, Encoder encode, const Options& options) -> Result<void> {
    auto compiled = compile_component(*strings[slot(which)], encode, options);
    if (!compiled) return std::unexpected(compiled.error());
    Compiled& target = pattern.components_[slot(which)];
    target.pattern_string = std::move(compiled->pattern_string);
    target.regexp = std::move(compiled->regexp);
    return {};
  };
  if (auto r = set(UrlPatternComponent::Protocol, canonicalize_protocol, DEFAULT_OPTIONS); !r) return std::unexpected(r.error());
  if (auto r = set(UrlPatternComponent::Username, canonicalize_userinfo, DEFAULT_OPTIONS); !r) return std::unexpected(r.error());
  if (auto r = set(UrlPatternComponent::Password, canonicalize_userinfo, DEFAULT_OPTIONS); !r) return std::unexpected(r.error());
  const std::string& host_text = *strings[slot(UrlPatternComponent::Hostname)];
  // A hostname counts as IPv6 when it starts with a literal bracket, a braced bracket or an
  // escaped bracket.
  bool ipv6 = host_text.starts_with("[") || host_text.starts_with("{[") || host_text.starts_with("\\[");
  if (auto r = set(UrlPatternComponent::Hostname, ipv6 ? canonicalize_ipv6_hostname : canonicalize_hostname,
                   HOSTNAME_OPTIONS);
      !r)
    return std::unexpected(r.error());
  if (auto r = set(UrlPatternComponent::Port, canonicalize_port, DEFAULT_OPTIONS); !r) return std::unexpected(r.error());
  // Special-ness here comes from the compiled protocol regexp; special pathnames get '/' segments
  // and dot-segment handling, others are only percent-encoded.
  bool special = false;
  for (auto scheme : SPECIAL_SCHEMES)
    if (pattern.components_[slot(UrlPatternComponent::Protocol)].matches(scheme)) special = true;
  auto path_result = special ? set(UrlPatternComponent::Pathname, canonicalize_pathname, PATHNAME_OPTIONS)
                             : set(UrlPatternComponent::Pathname, canonicalize_opaque_pathname, DEFAULT_OPTIONS);
  if (!path_result) return std::unexpected(path_result.error());
  if (auto r = set(UrlPatternComponent::Search, canonicalize_search, DEFAULT_OPTIONS); !r) return std::unexpected(r.error());
  if (auto r = set(UrlPatternComponent::Hash, canonicalize_hash, DEFAULT_OPTIONS); !r) return std::unexpected(r.error());
  return pattern;
}

bool UrlPattern::Compiled::matches(std::string_view input) const { return regexp.test(input); }

const std::string& UrlPattern::component(UrlPatternComponent which) const {
  return components_[slot(which)].pattern_string;
}

// Missing port, query or fragment are tested as empty strings; the first component that fails to
// match returns false.
bool UrlPattern::matches(const Url& url) const {
  std::string port = url.port() ? std::to_string(*url.port()) : "";
  const std::array<std::string_view, URL_PATTERN_COMPONENT_COUNT> values = {
      url.scheme(), url.username(), url.password(), url.host(), port, url.path(),
      url.query() ? std::string_view(*url.query()) : std::string_view(),
      url.fragment() ? std::string_view(*url.fragment()) : std::string_view()};
  for (std::size_t i = 0; i < URL_PATTERN_COMPONENT_COUNT; ++i)
    if (!components_[i].matches(values[i])) return false;
  return true;
}

}  // namespace webshell

/*
 * Turns URL text into a Url. The text is first cut to code points: outer C0 controls and spaces
 * are trimmed, and tabs and newlines are dropped. A state machine then reads one code point at a
 * time, with END read once after the last one. States can step back by moving p so that the next
 * state reads the same code point again. Hosts go through parse_host, which handles bracketed
 * IPv6, opaque hosts for non-special schemes, and domains that may end up as IPv4. Path segments
 * are percent-encoded as they are read and dot segments are resolved. The collected parts are then
 * copied into Url's private fields, and href is serialised from them.
 */
#include "webshell/web/url.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "webshell/web/idna.h"
#include "webshell/web/utf8.h"

// The WHATWG URL parsing algorithm for absolute URLs (no base URL), with the host
// parser (domains, IPv4 in all its legacy forms, IPv6, opaque hosts) and the serialiser.

namespace webshell {
namespace {

// Lies above every code point, so it cannot be confused with input; parse_ipv6's at() and the main
// loop return it past the end.
constexpr char32_t END = 0xFFFFFFFF;

bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_ascii_hex(char32_t c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char32_t ascii_lower(char32_t c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
// Only valid for a hex digit; any other input gives a meaningless value.
int hex_value(char32_t c) {
  if (is_ascii_digit(c)) return int(c - '0');
  return int(ascii_lower(c) - 'a' + 10);
}


// ---- percent-encode sets ----

enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

// Each set is a superset of the one it builds on: Userinfo contains Path, Path contains Query, and
// SpecialQuery is Query plus the apostrophe.
bool in_set(char32_t c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;  // C0 controls and everything above '~'
  switch (set) {
    case EncodeSet::C0Control:
      return false;
    case EncodeSet::Fragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::Query:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::SpecialQuery:
      return in_set(c, EncodeSet::Query) || c == '\'';
    case EncodeSet::Path:
      return in_set(c, EncodeSet::Query) || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
    case EncodeSet::Userinfo:
      return in_set(c, EncodeSet::Path) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
             (c >= '[' && c <= ']') || c == '|';
  }
  // Only reached for a value outside the enumerators.
  return true;
}

// A code point outside the set is always printable ASCII, because everything below 0x20 or above
// 0x7E is in every set, so one byte is enough; otherwise each UTF-8 byte is written as %XX, so
// U+00E9 becomes "%C3%A9".
void percent_encode(std::string& out, char32_t c, EncodeSet set) {
  if (!in_set(c, set)) {
    out.push_back(char(c));
    return;
  }
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string bytes;
  append_utf8(bytes, c);
  for (unsigned char b : bytes) {
    out.push_back('%');
    out.push_back(HEX[b >> 4]);
    out.push_back(HEX[b & 0xF]);
  }
}

// A '%' not followed by two hex digits is kept as is; decoded bytes may form invalid UTF-8, which
// callers deal with.
std::string percent_decode(std::string_view in) {
  std::string out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size() && is_ascii_hex(char32_t(in[i + 1])) && is_ascii_hex(char32_t(in[i + 2]))) {
      out.push_back(char(hex_value(char32_t(in[i + 1])) * 16 + hex_value(char32_t(in[i + 2]))));
      i += 2;
    } else {
      out.push_back(in[i]);
    }
  }
  return out;
}

// ---- schemes ----

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  // Only these schemes have a default port; a port equal to it is dropped when the URL is parsed.
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// "file" is special even though it has no default port.
bool is_special(std::string_view scheme) { return scheme == "file" || default_port(scheme).has_value(); }

// ---- hosts ----

bool is_forbidden_host_cp(char32_t c) {
  switch (c) {
    case 0x00: case 0x09: case 0x0A: case 0x0D: case ' ': case '#': case '/': case ':': case '<':
    case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_cp(char32_t c) {
  // Domains also refuse '%', every C0 control and DEL, on top of the host set.
  return is_forbidden_host_cp(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// Always returns at least one part; "a..b" gives "a", "", "b" and "a." ends with an empty part.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    auto dot = s.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, dot - start));
    start = dot + 1;
  }
}

// A part of a legacy IPv4 address: decimal, 0x-hex or 0-octal. Saturates well above
// 2^32 so that oversized values still fail the range checks.
std::optional<std::uint64_t> ipv4_number(std::string_view in) {
  // "0x" on its own gives 0, and "08" is refused because '8' is not an octal digit.
  if (in.empty()) return std::nullopt;
  unsigned radix = 10;
  if (in.size() >= 2 && in[0] == '0' && (in[1] == 'x' || in[1] == 'X')) {
    radix = 16;
    in.remove_prefix(2);
  } else if (in.size() >= 2 && in[0] == '0') {
    radix = 8;
    in.remove_prefix(1);
  }
  if (in.empty()) return 0;
  std::uint64_t value = 0;
  for (char ch : in) {
    auto c = char32_t(static_cast<unsigned char>(ch));
    unsigned digit;
    if (radix == 16 && is_ascii_hex(c)) digit = unsigned(hex_value(c));
    else if (is_ascii_digit(c) && unsigned(c - '0') < radix) digit = unsigned(c - '0');
    else return std::nullopt;
    value = value * radix + digit;
    // Capping at 2^40 is enough: every range check in parse_ipv4 is at most 2^32.
    if (value > (std::uint64_t(1) << 40)) value = std::uint64_t(1) << 40;
  }
  return value;
}

// One trailing dot is ignored, so "1.2.3.4." still ends in a number, while "." does not.
bool ends_in_a_number(std::string_view host) {
  auto parts = split_dots(host);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  // An all-digit last label counts even if ipv4_number would refuse it, so such a host must then
  // parse as IPv4 or fail.
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view host) {
  auto parts = split_dots(host);
  // A single trailing empty part from a final dot is dropped; any other empty part makes
  // ipv4_number fail.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  // The last number fills the bytes the others leave: with two parts it must be below 2^24, with
  // one part below 2^32.
  if (numbers.back() >= (std::uint64_t(1) << (8 * (5 - numbers.size())))) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return std::to_string((address >> 24) & 0xFF) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

// Builds eight 16-bit pieces, then writes them back in canonical form, so "0:0::1" comes out as
// "[::1]".
std::optional<std::string> parse_ipv6(std::u32string_view in) {
  std::array<std::uint16_t, 8> address{};
  int piece = 0;
  int compress = -1;
  std::size_t p = 0;
  auto at = [&](std::size_t i) { return i < in.size() ? in[i] : END; };

  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    // compress records the piece index where the zero run starts; at the end the pieces after it
    // are moved to the tail.
    compress = ++piece;
  }
  while (at(p) != END) {
    // A ninth piece is refused.
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && is_ascii_hex(at(p))) {
      value = value * 16 + unsigned(hex_value(at(p)));
      ++p;
      ++length;
    }
    // A dot means the group just read was the start of an embedded IPv4 address, so reading
    // restarts from that group's first digit.
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      p -= std::size_t(length);
      // The dotted address needs pieces 6 and 7, so it cannot start any later.
      if (piece > 6) return std::nullopt;
      int seen = 0;
      while (at(p) != END) {
        int v4 = -1;
        if (seen > 0) {
          if (at(p) == '.' && seen < 4) ++p;
          else return std::nullopt;
        }
        if (!is_ascii_digit(at(p))) return std::nullopt;
        while (is_ascii_digit(at(p))) {
          int n = int(at(p) - '0');
          // A leading zero followed by more digits is refused, as in "01".
          if (v4 == -1) v4 = n;
          else if (v4 == 0) return std::nullopt;
          else v4 = v4 * 10 + n;
          if (v4 > 255) return std::nullopt;
          ++p;
        }
        address[std::size_t(piece)] = std::uint16_t(address[std::size_t(piece)] * 0x100 + v4);
        ++seen;
        // Every two octets complete one 16-bit piece.
        if (seen == 2 || seen == 4) ++piece;
      }
      if (seen != 4) return std::nullopt;
      break;
    } else if (at(p) == ':') {
      ++p;
      if (at(p) == END) return std::nullopt;
    } else if (at(p) != END) {
      return std::nullopt;
    }
    address[std::size_t(piece)] = std::uint16_t(value);
    ++piece;
  }
  if (compress != -1) {
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      // Example: "1::2" stores 1 and 2 in pieces 0 and 1 with compress 1, and one swap moves the 2
      // to piece 7.
      std::swap(address[std::size_t(piece)], address[std::size_t(compress + swaps - 1)]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }

  // Serialise: the first longest run of two or more zero pieces becomes "::".
  int best = -1, best_len = 1;
  // best_len starts at 1, so a single zero piece is never compressed; the strict '>' keeps the
  // first of two runs of equal length.
  for (int i = 0; i < 8;) {
    if (address[std::size_t(i)] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[std::size_t(j)] == 0) ++j;
    if (j - i > best_len) best = i, best_len = j - i;
    i = j;
  }
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && address[std::size_t(i)] == 0) continue;
    ignore0 = false;
    if (i == best) {
      // After "::" the zeros of the run are skipped, and the next piece needs no extra separator.
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    std::uint16_t v = address[std::size_t(i)];
    std::string hex;
    do {
      hex.insert(hex.begin(), HEX[v & 0xF]);
      v >>= 4;
    } while (v);
    out += hex;
    if (i != 7) out += ':';
  }
  return out + "]";
}

// Checks every label for an "xn--" prefix in any letter case.
bool has_xn_label(std::string_view domain) {
  for (auto label : split_dots(domain))
    if (label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' && label[2] == '-' && label[3] == '-')
      return true;
  return false;
}

// Forbidden code points are judged on the conversion's result, not on its input: its
// normalisation composes some of them with what follows ("<" and U+0338 make U+226E), and
// such hosts are valid. A NUL is refused by the platform's conversion itself.
std::optional<std::string> domain_to_ascii(std::string_view domain) {
  // Pure ASCII without punycode labels only needs lower-casing; anything else goes through the
  // platform conversion and the bidi check.
  const bool ascii =
      std::all_of(domain.begin(), domain.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  std::string result;
  if (ascii && !has_xn_label(domain)) {
    result.reserve(domain.size());
    for (char c : domain) result.push_back(char(ascii_lower(char32_t(static_cast<unsigned char>(c)))));
  } else {
    auto converted = platform_domain_to_ascii(domain);
    if (!converted || !meets_bidi_rule(*converted)) return std::nullopt;
    result = std::move(*converted);
  }
  // An empty result and any forbidden or non-ASCII byte in the result are refused.
  if (result.empty()) return std::nullopt;
  for (char c : result)
    if (static_cast<unsigned char>(c) >= 0x80 || is_forbidden_domain_cp(char32_t(static_cast<unsigned char>(c))))
      return std::nullopt;
  return result;
}

Result<std::string> parse_host(std::u32string_view in, bool special) {
  if (!in.empty() && in.front() == '[') {
    // Only an address with both brackets is passed on, with the brackets removed.
    auto address = in.back() == ']' ? parse_ipv6(in.substr(1, in.size() - 2)) : std::nullopt;
    if (!address) return fail("invalid IPv6 address");
    return *address;
  }
  if (!special) {
    // Opaque host: kept as written, non-ASCII percent-encoded.
    std::string out;
    for (char32_t c : in) {
      if (is_forbidden_host_cp(c)) return fail("invalid host code point");
      // Forbidden host code points have already been refused, so only C0 controls and code points
      // above '~' get encoded here.
      percent_encode(out, c, EncodeSet::C0Control);
    }
    return out;
  }
  // Percent escapes are decoded before the domain conversion, so "ex%41mple.com" is read as
  // "exAmple.com" and lower-cased.
  std::string domain = utf8_lossy(percent_decode(utf8_encode(in)));
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return fail("invalid domain name");
  // Only a host whose last label looks numeric is parsed as IPv4; "1.2.3.4.example" stays a
  // domain.
  if (!ends_in_a_number(*ascii)) return *ascii;
  auto address = parse_ipv4(*ascii);
  if (!address) return fail("invalid IPv4 address");
  return *address;
}

// ---- paths ----

bool is_windows_drive_letter(std::u32string_view s, bool normalized_only = false) {
  // With normalized_only, "C|" is not accepted as a drive letter.
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || (!normalized_only && s[1] == '|'));
}

// Both are compared against the already-encoded segment, so "%2e" in any case stands for '.'.
bool is_single_dot(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }

bool is_double_dot(std::string_view s) {
  // A two-byte segment can only be "..", so it needs no lower-casing.
  if (s.size() == 2) return s == "..";
  std::string lower;
  for (char c : s) lower.push_back(char(ascii_lower(char32_t(static_cast<unsigned char>(c)))));
  return lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

// Checks a stored, already-normalised path segment such as "C:".
bool is_normalized_drive(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(char32_t(static_cast<unsigned char>(s[0]))) && s[1] == ':';
}

}  // namespace

// A friend of Url, so parse can write its private fields directly.
class UrlParser {
 public:
  static Result<Url> parse(std::string_view text);

 private:
  // Each state names the part of the URL being read when the next code point arrives.
  enum class State {
    SchemeStart, Scheme, SpecialAuthoritySlashes, SpecialAuthorityIgnoreSlashes, PathOrAuthority,
    Authority, Host, Port, File, FileSlash, FileHost, PathStart, Path, OpaquePath, Query, Fragment,
  };
};

Result<Url> UrlParser::parse(std::string_view text) {
  // Leading and trailing C0 controls and spaces go, tabs and newlines anywhere go.
  std::u32string all = utf8_code_points(text);
  // Code points at or below 0x20 are trimmed only from the ends; tabs and newlines are then
  // removed from the middle as well.
  std::size_t first = 0, last = all.size();
  while (first < last && all[first] <= 0x20) ++first;
  while (last > first && all[last - 1] <= 0x20) --last;
  std::u32string input;
  for (std::size_t i = first; i < last; ++i)
    if (all[i] != 0x09 && all[i] != 0x0A && all[i] != 0x0D) input.push_back(all[i]);

  std::string scheme, username, password;
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;
  // The reasons of failures met in more than one place.
  constexpr std::string_view NO_BASE = "relative URL without a base";
  constexpr std::string_view NO_HOST = "missing host";
  constexpr std::string_view BAD_PORT = "invalid port";
  std::vector<std::string> path;
  std::optional<std::string> opaque_path;
  std::optional<std::string> query, fragment;

  // buffer gathers the code points of the current scheme, authority, host, port, path segment or
  // query.
  State state = State::SchemeStart;
  std::u32string buffer;
  // at_sign_seen and password_token_seen carry userinfo across several '@'; inside_brackets stops
  // an IPv6 ':' from starting the port.
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
  bool special = false;

  auto shorten_path = [&] {
    // A file URL whose only segment is a drive letter such as "C:" keeps it when ".." is met.
    if (scheme == "file" && path.size() == 1 && is_normalized_drive(path[0])) return;
    if (!path.empty()) path.pop_back();
  };

  // Steps back ("--p") re-read a code point; unsigned wrap-around at 0 is intended.
  for (std::size_t p = 0; p <= input.size(); ++p) {
    // The loop runs one step past the last code point, so every state sees END exactly once and
    // can finish its part.
    char32_t c = p < input.size() ? input[p] : END;
    // Looks ahead past c without moving p; it is empty at the last code point and at END.
    std::u32string_view remaining = p + 1 < input.size() ? std::u32string_view(input).substr(p + 1) : U"";

    switch (state) {
      case State::SchemeStart:
        if (is_ascii_alpha(c)) {
          buffer.push_back(ascii_lower(c));
          state = State::Scheme;
        } else {
          return fail(std::string(NO_BASE));  // there is no base to resolve it against
        }
        break;

      case State::Scheme:
        if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer.push_back(ascii_lower(c));
        } else if (c == ':') {
          scheme = utf8_encode(buffer);
          buffer.clear();
          special = is_special(scheme);
          if (scheme == "file") {
            state = State::File;
          } else if (special) {
            state = State::SpecialAuthoritySlashes;
          } else if (!remaining.empty() && remaining[0] == '/') {
            state = State::PathOrAuthority;
            // Skips the first '/' of "foo:/", so PathOrAuthority checks for the second one.
            ++p;
          } else {
            opaque_path = std::string();
            state = State::OpaquePath;
          }
        } else {
          return fail(std::string(NO_BASE));
        }
        break;

      case State::SpecialAuthoritySlashes:
        // Two slashes are consumed here; otherwise the code point is re-read, so "http:x" still
        // reaches the authority.
        if (c == '/' && !remaining.empty() && remaining[0] == '/') {
          state = State::SpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::SpecialAuthorityIgnoreSlashes;
          --p;
        }
        break;

      case State::SpecialAuthorityIgnoreSlashes:
        // Any number of slashes and backslashes before the authority is skipped.
        if (c != '/' && c != '\\') {
          state = State::Authority;
          --p;
        }
        break;

      case State::PathOrAuthority:
        if (c == '/') {
          state = State::Authority;
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::Authority:
        if (c == '@') {
          // A second '@' means the earlier one belonged to the userinfo, so it is put back encoded
          // as "%40".
          if (at_sign_seen) buffer.insert(0, U"%40");
          at_sign_seen = true;
          // The first ':' splits the username from the password; later colons are encoded into the
          // password.
          for (char32_t b : buffer) {
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            percent_encode(password_token_seen ? password : username, b, EncodeSet::Userinfo);
          }
          buffer.clear();
        } else if (c == END || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (at_sign_seen && buffer.empty()) return fail(std::string(NO_HOST));
          p -= buffer.size() + 1;
          buffer.clear();
          state = State::Host;
        } else {
          buffer.push_back(c);
        }
        break;

      case State::Host:
        // Outside brackets a ':' ends the host; an IPv6 address keeps its colons.
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return fail(std::string(NO_HOST));
          auto parsed = parse_host(buffer, special);
          if (!parsed) return std::unexpected(parsed.error());
          host = std::move(*parsed);
          buffer.clear();
          state = State::Port;
        } else if (c == END || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          --p;
          if (special && buffer.empty()) return fail(std::string(NO_HOST));
          auto parsed = buffer.empty() ? Result<std::string>() : parse_host(buffer, special);
          if (!parsed) return std::unexpected(parsed.error());
          host = std::move(*parsed);
          buffer.clear();
          state = State::PathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer.push_back(c);
        }
        break;

      case State::Port:
        if (is_ascii_digit(c)) {
          buffer.push_back(c);
        } else if (c == END || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (!buffer.empty()) {
            std::uint32_t value = 0;
            for (char32_t d : buffer) {
              // The check runs after every digit, so a long run of digits is refused before it can
              // overflow.
              value = value * 10 + std::uint32_t(d - '0');
              if (value > 65535) return fail(std::string(BAD_PORT));
            }
            if (default_port(scheme) == value) port.reset();
            else port = std::uint16_t(value);
            buffer.clear();
          }
          state = State::PathStart;
          --p;
        } else {
          return fail(std::string(BAD_PORT));
        }
        break;

      case State::File:
        // A file URL always has a host, even if it is empty.
        host = std::string();
        if (c == '/' || c == '\\') {
          state = State::FileSlash;
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::FileSlash:
        if (c == '/' || c == '\\') {
          state = State::FileHost;
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::FileHost:
        if (c == END || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (is_windows_drive_letter(buffer)) {
            // "file://C:/x": the drive letter is the path's first segment; the buffer
            // carries over into the path state.
            state = State::Path;
          } else if (buffer.empty()) {
            host = std::string();
            state = State::PathStart;
          } else {
            auto parsed = parse_host(buffer, special);
            if (!parsed) return std::unexpected(parsed.error());
            host = *parsed == "localhost" ? std::string() : std::move(*parsed);
            buffer.clear();
            state = State::PathStart;
          }
        } else {
          buffer.push_back(c);
        }
        break;

      case State::PathStart:
        if (special) {
          state = State::Path;
          // For special schemes a slash or backslash is consumed here; any other code point is
          // re-read as the start of the path.
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          query = std::string();
          state = State::Query;
        } else if (c == '#') {
          fragment = std::string();
          state = State::Fragment;
        } else if (c != END) {
          state = State::Path;
          // For non-special schemes END leaves the path empty; a '/' is consumed, anything else is
          // re-read.
          if (c != '/') --p;
        }
        break;

      case State::Path:
        if (c == END || c == '/' || (special && c == '\\') || c == '?' || c == '#') {
          // The buffer holds path bytes already percent-encoded, as ASCII code points.
          std::string segment;
          for (char32_t b : buffer) segment.push_back(char(b));
          bool slash = c == '/' || (special && c == '\\');
          // ".." removes the previous segment; at the end of the path it also adds an empty
          // segment, so "/a/.." gives "/".
          if (is_double_dot(segment)) {
            shorten_path();
            if (!slash) path.emplace_back();
          } else if (is_single_dot(segment)) {
            if (!slash) path.emplace_back();
          } else {
            // Only the first segment of a file URL is normalised, so "C|" there becomes "C:".
            if (scheme == "file" && path.empty() && segment.size() == 2 &&
                is_windows_drive_letter(std::u32string_view(buffer)))
              segment[1] = ':';
            path.push_back(std::move(segment));
          }
          buffer.clear();
          if (c == '?') {
            query = std::string();
            state = State::Query;
          } else if (c == '#') {
            fragment = std::string();
            state = State::Fragment;
          }
        } else {
          std::string encoded;
          percent_encode(encoded, c, EncodeSet::Path);
          for (char b : encoded) buffer.push_back(char32_t(static_cast<unsigned char>(b)));
        }
        break;

      case State::OpaquePath:
        if (c == '?') {
          query = std::string();
          state = State::Query;
        } else if (c == '#') {
          fragment = std::string();
          state = State::Fragment;
        } else if (c == ' ') {
          // A space right before the query or fragment would be lost to trimming.
          if (!remaining.empty() && (remaining[0] == '?' || remaining[0] == '#')) *opaque_path += "%20";
          else *opaque_path += ' ';
        } else if (c != END) {
          // Every other code point is kept; only controls and code points above '~' are encoded.
          percent_encode(*opaque_path, c, EncodeSet::C0Control);
        }
        break;

      case State::Query:
        if (c == '#' || c == END) {
          // The query is encoded only once it is complete; special schemes also encode the
          // apostrophe.
          for (char32_t b : buffer) percent_encode(*query, b, special ? EncodeSet::SpecialQuery : EncodeSet::Query);
          buffer.clear();
          if (c == '#') {
            fragment = std::string();
            state = State::Fragment;
          }
        } else {
          buffer.push_back(c);
        }
        break;

      case State::Fragment:
        // The fragment is encoded as it is read; END just ends it.
        if (c != END) percent_encode(*fragment, c, EncodeSet::Fragment);
        break;
    }
  }

  Url url;
  url.scheme_ = scheme;
  url.username_ = username;
  url.password_ = password;
  // has_host_ keeps an empty host apart from no host at all.
  url.has_host_ = host.has_value();
  url.host_ = host.value_or("");
  url.port_ = port;
  url.query_ = query;
  url.fragment_ = fragment;
  if (opaque_path) {
    url.opaque_path_ = true;
    url.path_ = *opaque_path;
  } else {
    // Each segment gets a leading '/', so segments "a" and "" serialise to "/a/".
    for (auto& segment : path) url.path_ += "/" + segment;
  }

  // href is built from the parts as they were stored: scheme, optional authority, path, query,
  // fragment.
  std::string href = scheme + ":";
  if (host) {
    href += "//";
    // An '@' is written only when the username or the password is non-empty.
    if (!username.empty() || !password.empty()) {
      href += username;
      if (!password.empty()) href += ":" + password;
      href += "@";
    }
    href += *host;
    if (port) href += ":" + std::to_string(*port);
  } else if (!opaque_path && path.size() > 1 && path[0].empty()) {
    // Example: "web+demo:/.//x" gives segments "" and "x", and the "/." keeps href as
    // "web+demo:/.//x".
    href += "/.";  // keeps "//x" in the path from reading as a host
  }
  href += url.path_;
  if (query) href += "?" + *query;
  if (fragment) href += "#" + *fragment;
  url.href_ = std::move(href);
  return url;
}

// All parsing is done by UrlParser, which can set Url's private fields.
Result<Url> Url::parse(std::string_view input) { return UrlParser::parse(input); }

}  // namespace webshell

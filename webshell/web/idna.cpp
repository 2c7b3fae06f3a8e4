/*
 * Checks the Bidi rule over an ASCII domain. meets_bidi_rule splits the domain at dots and turns
 * each "xn--" label back into code points through punycode_decode. It then classes every code
 * point through bidi_class and, only when some R, AL or AN character turns up, requires
 * label_meets_bidi_rule of every label. bidi_class's search relies on BIDI_RANGES being sorted by
 * first code point and disjoint.
 */
#include "webshell/web/idna.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace webshell {
namespace {

enum class BidiClass : std::uint8_t { L, R, AL, AN, EN, ES, CS, ET, ON, BN, NSM, Other };

struct BidiRange {
  char32_t first;
  char32_t last;
  BidiClass value;
};

#include "bidi_classes.inc"

BidiClass bidi_class(char32_t c) {
  // upper_bound finds the first range starting past c, so the one before it is the only range that
  // can hold c.
  auto after = std::upper_bound(std::begin(BIDI_RANGES), std::end(BIDI_RANGES), c,
                                [](char32_t value, const BidiRange& range) { return value < range.first; });
  if (after != std::begin(BIDI_RANGES) && c <= std::prev(after)->last) return std::prev(after)->value;
  // Unassigned: the block's default, the narrowest (last) one that holds the code point.
  for (auto d = std::rbegin(BIDI_DEFAULTS); d != std::rend(BIDI_DEFAULTS); ++d)
    if (c >= d->first && c <= d->last) return d->value;
  return BidiClass::L;
}

// Punycode (RFC 3492) to code points; nullopt for text that is not Punycode.
std::optional<std::u32string> punycode_decode(std::string_view in) {
  constexpr std::uint32_t BASE = 36, TMIN = 1, TMAX = 26, SKEW = 38, DAMP = 700, MAX = 0x10FFFF;
  std::u32string out;
  // Everything before the last '-' is copied as basic code points; with no '-' basic is 0 and
  // decoding starts at the first byte.
  std::size_t basic = in.rfind('-');
  if (basic == std::string_view::npos) basic = 0;
  for (std::size_t j = 0; j < basic; ++j) {
    if (static_cast<unsigned char>(in[j]) >= 0x80) return std::nullopt;
    out.push_back(char32_t(in[j]));
  }
  // n begins at 128, the first non-basic code point; i is a position counted over every insertion
  // so far.
  std::uint64_t n = 128, i = 0, bias = 72;
  for (std::size_t p = basic > 0 ? basic + 1 : 0; p < in.size();) {
    std::uint64_t old_i = i, w = 1;
    for (std::uint32_t k = BASE;; k += BASE) {
      if (p >= in.size()) return std::nullopt;
      char c = in[p++];
      // Letters in either case are 0 to 25 and '0' to '9' are 26 to 35, so 'b' is 1 and '3' is 29;
      // any other byte becomes BASE and fails.
      std::uint32_t digit = c >= '0' && c <= '9'   ? std::uint32_t(c - '0' + 26)
                            : c >= 'a' && c <= 'z' ? std::uint32_t(c - 'a')
                            : c >= 'A' && c <= 'Z' ? std::uint32_t(c - 'A')
                                                   : BASE;
      if (digit >= BASE) return std::nullopt;
      i += digit * w;
      // Past this no valid code point can come out; it also keeps the sums from overflowing.
      if (i > MAX * (out.size() + 1)) return std::nullopt;
      // The threshold is k - bias clamped to [1, 26]; with the first bias 72 and k = 36 it is 1,
      // and a digit below it ends the number.
      std::uint32_t t = k <= bias ? TMIN : k >= bias + TMAX ? TMAX : std::uint32_t(k - bias);
      if (digit < t) break;
      w *= BASE - t;
    }
    // Bias adaptation: the first delta is divided by 700 and later ones are halved, then grown by
    // delta / length.
    std::uint64_t length = out.size() + 1, delta = old_i == 0 ? (i - old_i) / DAMP : (i - old_i) / 2;
    delta += delta / length;
    std::uint32_t k = 0;
    for (; delta > ((BASE - TMIN) * TMAX) / 2; k += BASE) delta /= BASE - TMIN;
    bias = k + (BASE - TMIN + 1) * delta / (delta + SKEW);
    // With two characters already out, length is 3, so i = 7 raises n by 2 and inserts at position
    // 1.
    n += i / length;
    i %= length;
    if (n > MAX || (n >= 0xD800 && n <= 0xDFFF)) return std::nullopt;
    out.insert(out.begin() + std::ptrdiff_t(i), char32_t(n));
    ++i;
  }
  return out;
}

bool is_any(BidiClass c, std::initializer_list<BidiClass> set) {
  return std::find(set.begin(), set.end(), c) != set.end();
}

bool label_meets_bidi_rule(const std::u32string& label) {
  using enum BidiClass;
  // An empty label, such as the one after a trailing dot, passes.
  if (label.empty()) return true;
  BidiClass first = bidi_class(label.front());
  if (!is_any(first, {L, R, AL})) return false;
  // A label opening with R or AL is right-to-left, and every character must then be in that
  // direction's allowed classes.
  const bool rtl = first != L;
  bool en = false, an = false;
  for (char32_t c : label) {
    BidiClass k = bidi_class(c);
    if (rtl ? !is_any(k, {R, AL, AN, EN, ES, CS, ET, ON, BN, NSM}) : !is_any(k, {L, EN, ES, CS, ET, ON, BN, NSM}))
      return false;
    en = en || k == EN;
    an = an || k == AN;
  }
  // A right-to-left label may not hold both European and Arabic-Indic digits.
  if (rtl && en && an) return false;
  std::size_t end = label.size();
  while (end > 0 && bidi_class(label[end - 1]) == NSM) --end;
  if (end == 0) return false;
  BidiClass last = bidi_class(label[end - 1]);
  return rtl ? is_any(last, {R, AL, EN, AN}) : is_any(last, {L, EN});
}

}  // namespace

bool meets_bidi_rule(std::string_view ascii_domain) {
  std::vector<std::u32string> labels;
  bool bidi_domain = false;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = ascii_domain.find('.', start);
    std::string_view label = ascii_domain.substr(start, dot == std::string_view::npos ? dot : dot - start);
    std::u32string text;
    // OR-ing in 0x20 lowers ASCII letters, so "XN--" and "xn--" are both taken as encoded.
    if (label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' && label[2] == '-' && label[3] == '-') {
      auto decoded = punycode_decode(label.substr(4));
      // A label that fails to decode fails the whole domain, whether or not it is a bidi domain.
      if (!decoded) return false;
      text = std::move(*decoded);
    } else {
      // Each byte of another label is taken as its own code point.
      for (char c : label) text.push_back(char32_t(static_cast<unsigned char>(c)));
    }
    for (char32_t c : text)
      if (is_any(bidi_class(c), {BidiClass::R, BidiClass::AL, BidiClass::AN})) bidi_domain = true;
    labels.push_back(std::move(text));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // A domain without R, AL or AN passes without any label being checked.
  return !bidi_domain || std::all_of(labels.begin(), labels.end(), label_meets_bidi_rule);
}

}  // namespace webshell

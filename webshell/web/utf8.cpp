/*
 * Converts between UTF-8 bytes and code points. Each reader walks its input with sequence_at,
 * which reports either a well-formed sequence or the length of the maximal ill-formed subpart at
 * that byte. The reader then copies the sequence, decodes it or replaces it, and steps forward by
 * the reported length. The writers go the other way, one code point at a time.
 */
#include "webshell/web/utf8.h"

namespace webshell {

namespace {

struct Sequence {
  bool well_formed;
  // The whole sequence when well formed, else its maximal ill-formed subpart (at least 1).
  std::size_t length;
};

// The UTF-8 sequence that starts at byte i.
Sequence sequence_at(std::string_view in, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(in[k]); };
  const unsigned char c = byte(i);
  if (c < 0x80) return {true, 1};
  std::size_t need = 0;
  // lo and hi bound only the first continuation byte. The lead bytes E0, ED, F0 and F4 narrow it
  // to shut out overlong forms, surrogates and values above U+10FFFF; later bytes take the full
  // 80..BF range.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    // C0, C1, F5..FF and a stray continuation byte never start a sequence, so each is one
    // ill-formed byte on its own.
    return {false, 1};
  }
  std::size_t j = i + 1;
  // Stops at the first out-of-range byte or at the end of the input, so j ends the maximal
  // subpart: for E2 82 41 it stops at 41, giving {false, 2}, and 41 is read next by itself.
  for (std::size_t k = 0; k < need && j < in.size(); ++k, ++j) {
    const unsigned char b = byte(j);
    if (b < (k == 0 ? lo : 0x80) || b > (k == 0 ? hi : 0xBF)) break;
  }
  return {j - i == need + 1, j - i};
}

char32_t decode(std::string_view sequence) {
  const auto b = static_cast<unsigned char>(sequence[0]);
  const std::size_t len = sequence.size();
  // Only ever called on well-formed sequences: the lead byte keeps 7, 5, 4 or 3 payload bits by
  // length, and each continuation byte adds 6, so E2 82 AC gives 0x2, then 0x82, then 0x20AC.
  char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(sequence[k]) & 0x3F);
  return cp;
}

}  // namespace

std::string utf8_lossy(std::string_view in) {
  static constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size();) {
    const Sequence seq = sequence_at(in, i);
    if (seq.well_formed) out.append(in.substr(i, seq.length));
    else out += REPLACEMENT;
    i += seq.length;
  }
  return out;
}

std::u32string utf8_code_points(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Sequence seq = sequence_at(bytes, i);
    out.push_back(seq.well_formed ? decode(bytes.substr(i, seq.length)) : char32_t{0xFFFD});
    i += seq.length;
  }
  return out;
}

std::u32string utf8_code_points_exact(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Sequence seq = sequence_at(bytes, i);
    if (seq.well_formed) {
      out.push_back(decode(bytes.substr(i, seq.length)));
      i += seq.length;
    } else {
      // Only the first byte is kept raw and the scan moves on by one, so each byte of an
      // ill-formed subpart gets its own value, where the two readers above replace the whole
      // subpart with one U+FFFD.
      out.push_back(RAW_BYTE_BASE + static_cast<unsigned char>(bytes[i]));
      ++i;
    }
  }
  return out;
}

// The byte count follows the range: below 0x80 one byte, below 0x800 two, below 0x10000 three,
// otherwise four.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(char(cp));
  } else if (cp < 0x800) {
    out.push_back(char(0xC0 | (cp >> 6)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(char(0xE0 | (cp >> 12)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (cp >> 18)));
    out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  }
}

std::string utf8_encode(std::u32string_view code_points) {
  std::string out;
  for (char32_t c : code_points) append_utf8(out, c);
  return out;
}

}  // namespace webshell

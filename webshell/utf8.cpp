/*
 * Copies ASCII bytes through and checks each multi-byte sequence against the range its lead byte
 * allows for the first continuation byte.
 */
#include "webshell/utf8.h"

namespace webshell {

std::string utf8_lossy(std::string_view in) {
  static constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  const std::size_t n = in.size();
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(in[k]); };
  while (i < n) {
    unsigned char c = byte(i);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    // C0, C1 and F5 to FF never start a sequence, so each becomes one replacement on its own.
    if (c >= 0xC2 && c <= 0xDF) need = 1;
    else if (c >= 0xE0 && c <= 0xEF) {
      need = 2;
      // The narrowed first-byte ranges rule out overlong forms and surrogates: E0 80 is overlong,
      // ED A0 would encode a surrogate.
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      out += REPLACEMENT;
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    for (std::size_t k = 0; k < need; ++k, ++j) {
      if (j >= n) break;
      unsigned char b = byte(j);
      if (b < (k == 0 ? lo : 0x80) || b > (k == 0 ? hi : 0xBF)) break;
    }
    // A short or broken sequence becomes one replacement and scanning resumes at the byte that
    // failed, so E2 82 41 gives U+FFFD then "A".
    if (j - i == need + 1) {
      out.append(in.substr(i, need + 1));
    } else {
      out += REPLACEMENT;
    }
    i = j;
  }
  return out;
}

}  // namespace webshell

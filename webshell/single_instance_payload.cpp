/*
 * Converts a later launch's working directory and arguments to and from a byte payload. encode
 * puts the directory first and a NUL before each argument, passing each through utf8_lossy. decode
 * picks the separator from the data id and splits the payload back. utf16_to_utf8_lossy turns
 * Windows UTF-16 text into UTF-8 before it is encoded.
 */
#include "webshell/single_instance_payload.h"

#include "webshell/web/utf8.h"

namespace webshell {

std::string encode_second_instance_payload(std::string_view cwd, const std::vector<std::string>& args) {
  std::string out = utf8_lossy(cwd);
  for (const auto& arg : args) {
    out.push_back('\0');
    out += utf8_lossy(arg);
  }
  return out;
}

std::optional<SecondInstanceMessage> decode_second_instance_payload(std::uint64_t data_id,
                                                                    std::string_view payload) {
  char separator = '\0';
  if (data_id == SECOND_INSTANCE_DATA_ID) {
    separator = '\0';
  } else if (data_id == SECOND_INSTANCE_PIPE_DATA_ID) {
    separator = '|';
    // The older form ends at the first NUL, and anything after it is ignored.
    payload = payload.substr(0, payload.find('\0'));
  } else {
    return std::nullopt;
  }

  // Decoding never creates or removes a separator byte, so decoding first is the same as
  // decoding each piece.
  const std::string text = utf8_lossy(payload);
  SecondInstanceMessage message;
  // Trace: "/home", NUL, "app", NUL, "-x" gives cwd "/home" and args {"app","-x"}. A payload with
  // no separator is all directory, and a trailing separator adds an empty argument.
  std::size_t cut = text.find(separator);
  message.cwd = text.substr(0, cut);
  while (cut != std::string::npos) {
    const std::size_t start = cut + 1;
    cut = text.find(separator, start);
    message.args.push_back(text.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
  }
  return message;
}

std::string utf16_to_utf8_lossy(std::u16string_view text) {
  std::string out;
  // Each UTF-16 unit gives at least one byte, so the input length is a lower bound.
  out.reserve(text.size());
  auto put = [&out](char32_t cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x1F600,
      // written as four bytes.
      put(0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      put(0xFFFD);
    } else {
      put(unit);
    }
  }
  return out;
}

}  // namespace webshell

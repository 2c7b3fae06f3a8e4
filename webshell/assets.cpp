/*
 * Maps a request path on the asset origin to a stored asset. The path is percent-decoded, made
 * valid UTF-8 and stripped of its leading slash. It is then tried as itself, with ".html" added,
 * as a folder's "index.html", and finally as the root "index.html", and the first key found in the
 * store answers. Keys come from asset_key. The content type comes from the requested path's
 * extension, or else from the body's leading bytes.
 */
#include "webshell/assets.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "webshell/web/utf8.h"

namespace webshell {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only a "%" followed by two hex digits is decoded, so "a%2Fb" gives "a/b", which asset_key then
// splits, while "%zz" or a trailing "%4" stays as it is.
std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size()) {
      int h = hex_value(in[i + 1]), l = hex_value(in[i + 2]);
      if (h >= 0 && l >= 0) {
        out.push_back(static_cast<char>(h * 16 + l));
        i += 2;
        continue;
      }
    }
    out.push_back(in[i]);
  }
  return out;
}

struct Extension {
  std::string_view ext;
  std::string_view type;
};

constexpr std::array<Extension, 16> KNOWN_TYPES{{
    {"html", "text/html"},       {"htm", "text/html"},         {"js", "text/javascript"},
    {"mjs", "text/javascript"},  {"css", "text/css"},          {"json", "application/json"},
    {"svg", "image/svg+xml"},    {"png", "image/png"},         {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},      {"gif", "image/gif"},         {"webp", "image/webp"},
    {"ico", "image/x-icon"},     {"woff2", "font/woff2"},      {"txt", "text/plain"},
    {"wasm", "application/wasm"},
}};

// Matches the body's first bytes against a few fixed signatures; anything unmatched, including an
// empty body, is served as text/html.
std::string sniff(const std::vector<std::uint8_t>& body) {
  auto starts = [&](std::string_view sig) {
    return body.size() >= sig.size() && std::equal(sig.begin(), sig.end(), body.begin(),
                                                   [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
  };
  if (starts("\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts("GIF8")) return "image/gif";
  if (starts("\xFF\xD8\xFF")) return "image/jpeg";
  if (starts("wOF2")) return "font/woff2";
  if (starts("%PDF-")) return "application/pdf";
  return "text/html";
}

std::string content_type(std::string_view path, const std::vector<std::uint8_t>& body) {
  auto dot = path.rfind('.');
  if (dot != std::string_view::npos) {
    std::string ext(path.substr(dot + 1));
    // Only ASCII letters are lowered; bytes of 0x80 and above are copied unchanged rather than
    // handed to std::tolower.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) {
      return c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c);
    });
    for (auto& known : KNOWN_TYPES)
      if (known.ext == ext) return std::string(known.type);
  }
  return sniff(body);
}

}  // namespace

std::string asset_key(std::string_view path) {
  std::string key;
  std::size_t start = 0;
  // The loop runs while start is at most the size, so the last segment is read even without a
  // trailing separator: "./css\main.css" gives "/css/main.css", and "" or "/" gives "/".
  while (start <= path.size()) {
    auto end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    auto segment = path.substr(start, end - start);
    if (!segment.empty() && segment != ".") {
      key += '/';
      key += segment;
    }
    start = end + 1;
  }
  return key.empty() ? "/" : key;
}

std::optional<AssetResponse> serve_asset_request(const AssetSource& assets, std::string_view url_path) {
  std::string_view raw = url_path;
  // One trailing slash is dropped before decoding, so "docs/" tries "docs", "docs.html",
  // "docs/index.html" and then "index.html".
  if (raw.ends_with('/')) raw.remove_suffix(1);
  std::string decoded = utf8_lossy(percent_decode(raw));
  std::string path = decoded.empty()                ? std::string("index.html")
                     : decoded.front() == '/'       ? decoded.substr(1)
                                                    : decoded;
  // A NUL ends a name wherever a file name is read as C text, so a path that holds one names
  // no file, and its extension no type: it is answered as the origin's root.
  if (path.find('\0') != std::string::npos) path = "index.html";
  const std::array<std::string, 4> candidates{path, path + ".html", path + "/index.html", "index.html"};
  for (auto& candidate : candidates) {
    std::string key = asset_key(candidate);
    if (auto bytes = assets.lookup(key)) {
      AssetResponse response;
      if (key.ends_with(".html")) {
        // Pages are served as text: ill-formed UTF-8 must not reach the web view raw.
        std::string text = utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        bytes->assign(text.begin(), text.end());
      }
      // The type follows the requested path, not the key that answered: "about" answered by
      // "/about.html" has no extension, so its body is sniffed.
      response.content_type = content_type(path, *bytes);
      response.body = std::move(*bytes);
      response.key = std::move(key);
      return response;
    }
  }
  return std::nullopt;
}

}  // namespace webshell

/*
 * Splits a URL string into lowercase scheme, lowercase host, optional port, path, query and
 * fragment, then rebuilds href from those parts. The fragment is cut first, then the query, so a
 * "?" after "#" stays in the fragment.
 */
#include "webshell/url.h"

#include <algorithm>
#include <cctype>

namespace webshell {

// Minimal parser: scheme ':' ['//' host [':' port]] path ['?' query] ['#' fragment].
class UrlParser {
 public:
  static std::optional<Url> parse(std::string_view in) {
    Url u;
    auto colon = in.find(':');
    // A missing colon or an empty scheme is rejected; scheme characters must be letters, digits,
    // plus, minus or dot.
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    for (char c : in.substr(0, colon)) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
        return std::nullopt;
      u.scheme_ += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    std::string_view rest = in.substr(colon + 1);
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
      u.fragment_ = std::string(rest.substr(hash + 1));
      rest = rest.substr(0, hash);
    }
    if (auto q = rest.find('?'); q != std::string_view::npos) {
      u.query_ = std::string(rest.substr(q + 1));
      rest = rest.substr(0, q);
    }
    std::string authority;
    if (rest.starts_with("//")) {
      rest.remove_prefix(2);
      auto slash = rest.find('/');
      authority = std::string(rest.substr(0, slash));
      rest = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
      // Anything up to the last "@" is dropped from the host.
      if (auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
      // A colon counts as a port separator only when the authority has no "]", so a bracketed IPv6
      // host keeps its colons; "a.test:" with an empty port leaves port_ unset.
      if (auto pc = authority.rfind(':'); pc != std::string::npos && authority.find(']') == std::string::npos) {
        std::string p = authority.substr(pc + 1);
        authority.resize(pc);
        if (!p.empty()) {
          // The length check comes before stoi so it cannot overflow; "65536" is rejected and
          // "08080" gives 8080.
          if (!std::all_of(p.begin(), p.end(), ::isdigit) || p.size() > 5 || std::stoi(p) > 65535)
            return std::nullopt;
          u.port_ = static_cast<std::uint16_t>(std::stoi(p));
        }
      }
      std::transform(authority.begin(), authority.end(), authority.begin(),
                     [](unsigned char c) { return std::tolower(c); });
      u.host_ = authority;
    }
    u.path_ = std::string(rest);
    u.href_ = u.scheme_ + ":" + (u.host_.empty() && authority.empty() && !in.substr(colon + 1).starts_with("//") ? "" : "//" + u.host_) +
              (u.port_ ? ":" + std::to_string(*u.port_) : "") + u.path_ +
              (u.query_ ? "?" + *u.query_ : "") + (u.fragment_ ? "#" + *u.fragment_ : "");
    return u;
  }
};

std::optional<Url> Url::parse(std::string_view input) { return UrlParser::parse(input); }

}  // namespace webshell

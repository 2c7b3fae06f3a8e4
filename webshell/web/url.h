#pragma once
// A parsed absolute URL in the WHATWG sense: what navigation handlers are given.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "webshell/result.h"

namespace webshell {

class Url {
 public:
  // Parses an absolute URL; the error says why the text is not a valid URL.
  static Result<Url> parse(std::string_view input);

  const std::string& href() const { return href_; }
  // Scheme in lower case, without the trailing ':'.
  const std::string& scheme() const { return scheme_; }
  // Host as serialised (lower-case ASCII, IPv6 in brackets); empty when there is none.
  const std::string& host() const { return host_; }
  // False for URLs without an authority ("mailto:x", "about:blank"); "file:///x" has an
  // empty host and answers true.
  bool has_host() const { return has_host_; }
  // Port, absent when none was given or it is the scheme's default port.
  std::optional<std::uint16_t> port() const { return port_; }
  // User info, percent-encoded; empty when none was given.
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  // The serialised path ("/a/b"), or the opaque path of "mailto:x" ("x").
  const std::string& path() const { return path_; }
  bool has_opaque_path() const { return opaque_path_; }
  // Query without '?', fragment without '#'; absent when the URL has none.
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }

  bool operator==(const Url& other) const { return href_ == other.href_; }

 private:
  std::string href_;
  std::string scheme_;
  std::string username_;
  std::string password_;
  std::string host_;
  bool has_host_ = false;
  std::optional<std::uint16_t> port_;
  std::string path_;
  bool opaque_path_ = false;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
  friend class UrlParser;
};

}  // namespace webshell

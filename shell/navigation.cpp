#include "shell/navigation.h"

#include <algorithm>
#include <string>

#include "shell/constants.h"
#include "shell/main_window.h"

namespace tavrin {
namespace {

// Only these go to the desktop's default handler; "file", "javascript" or a custom
// protocol from a page could start local programs or read local files.
bool is_openable_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

bool is_lower_alpha(char c) { return c >= 'a' && c <= 'z'; }

// ".de", ".com.eg" or ".co.uk": a two-letter country code, directly or under "com"/"co".
bool is_country_suffix(std::string_view s) {
  if (s.starts_with(".com.")) s.remove_prefix(4);
  else if (s.starts_with(".co.")) s.remove_prefix(3);
  return s.size() == 3 && s[0] == '.' && is_lower_alpha(s[1]) && is_lower_alpha(s[2]);
}

bool is_country_domain(std::string_view host, std::string_view label) {
  return host.starts_with(label) && is_country_suffix(host.substr(label.size()));
}

bool matches(const ProviderHostRule& rule, std::string_view host) {
  switch (rule.test) {
    case ProviderHostRule::Test::Equals:
      return host == rule.text;
    case ProviderHostRule::Test::EndsWith:
      return host.ends_with(rule.text);
    case ProviderHostRule::Test::CountryDomain:
      return is_country_domain(host, rule.text);
    case ProviderHostRule::Test::SubdomainOfCountryDomain:
      // Any "<sub>.google.<suffix>": try each dot as the start of the country domain.
      for (auto dot = host.find('.'); dot != std::string_view::npos; dot = host.find('.', dot + 1))
        if (dot > 0 && is_country_domain(host.substr(dot + 1), rule.text)) return true;
      return false;
  }
  return false;
}

// SERVICE_HOST itself or a subdomain of it at any depth.
bool is_service_host(std::string_view host) {
  if (host == SERVICE_HOST) return true;
  return host.size() > SERVICE_HOST.size() && host.ends_with(SERVICE_HOST) &&
         host[host.size() - SERVICE_HOST.size() - 1] == '.';
}

// The hosts whose pages the main window shows.
bool is_internal_host(std::string_view host) {
  if (is_service_host(host)) return true;
  if (host == ASSET_HOST) return true;
  if (std::ranges::find(SIGN_IN_HOSTS, host) != SIGN_IN_HOSTS.end()) return true;
  return is_google_host(host);
}

// A blob: address is content that a page made, and its origin is that page's: the address it
// wraps ("blob:https://host/uuid"). Only a web or an asset address there gives an origin that
// may be ours; any other ("blob:null/uuid", from a sandboxed frame or a data: page) is opaque.
bool is_internal_blob(const webshell::Url& url) {
  auto origin = webshell::Url::parse(url.path());
  if (!origin) return false;
  if (origin->scheme() == ASSET_SCHEME) return true;
  return (origin->scheme() == "http" || origin->scheme() == "https") && is_internal_host(origin->host());
}

// Content that stays in whichever window asked for it: the window's own blob: pages, data:,
// about: and the asset scheme. A blob: page of another site's making goes nowhere: its address
// means nothing outside the page that made it.
bool is_in_page_url(const webshell::Url& url) {
  const std::string& scheme = url.scheme();
  if (scheme == "blob") return is_internal_blob(url);
  return scheme == "data" || scheme == ASSET_SCHEME || scheme == "about";
}

void open_outside(const webshell::App& app, const webshell::Url& url) {
  if (!is_openable_scheme(url.scheme())) return;
  (void)app.open_url(url.href());
}

}  // namespace

bool is_google_host(std::string_view host) {
  return std::ranges::any_of(PROVIDER_HOST_RULES, [host](const ProviderHostRule& rule) { return matches(rule, host); });
}

bool is_internal_url(const webshell::Url& url) {
  if (is_in_page_url(url)) return true;
  if (url.scheme() != "http" && url.scheme() != "https") return false;
  return is_internal_host(url.host());
}

bool is_service_url(const webshell::Url& url) {
  return (url.scheme() == "http" || url.scheme() == "https") && is_service_host(url.host());
}

bool on_main_navigation(const webshell::App& app, const webshell::Url& url) {
  if (is_internal_url(url)) return true;
  // The address leaves the program; the page stays where it is.
  open_outside(app, url);
  return false;
}

bool on_buddy_navigation(const webshell::App& app, const webshell::Url& url) {
  if (is_in_page_url(url)) return true;
  const bool service = url.has_host() && url.host() == SERVICE_HOST;
  // Its own page only over the web: another scheme on the same host and path is no page
  // of the service.
  const bool web = url.scheme() == "https" || url.scheme() == "http";
  if (service && web && url.path() == COMPANION_PAGE_PATH) return true;
  // Pages shown while nobody is signed in: neither window follows the companion there.
  if (service && std::ranges::find(COMPANION_REFUSED_PATHS, url.path()) != COMPANION_REFUSED_PATHS.end())
    return false;
  if (is_internal_url(url)) {
    if (auto main = app.get_window(std::string(MAIN_WINDOW_LABEL))) (void)main->navigate(url);
    show_main(app);
    return false;
  }
  open_outside(app, url);
  return false;
}

webshell::NewWindowHandler new_window_policy(const webshell::App& app) {
  return [app = app.weak()](const webshell::Url& url) {
    auto live = app.lock();
    return live && on_main_navigation(*live, url);
  };
}

webshell::NewWindowHandler buddy_new_window_policy(const webshell::App& app) {
  return [app = app.weak()](const webshell::Url& url) {
    auto live = app.lock();
    if (!live) return false;
    if (is_in_page_url(url)) return true;
    (void)on_buddy_navigation(*live, url);
    return false;
  };
}

}  // namespace tavrin

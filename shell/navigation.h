#pragma once
// Where each window's pages may go: the main window stays on the service, its start page
// and the sign-in provider; the companion shows only its own page.
#include <array>
#include <string_view>

#include "webshell/app.h"
#include "webshell/web/url.h"

namespace tavrin {

// The one path the companion window opens itself, and the service pages it refuses.
inline constexpr std::string_view COMPANION_PAGE_PATH = "/buddy-float";
inline constexpr std::array<std::string_view, 3> COMPANION_REFUSED_PATHS = {"/waitlist", "/welcome", "/login"};

// Google and YouTube sign-in and account hosts, matched as whole host names.
inline constexpr std::array<std::string_view, 7> SIGN_IN_HOSTS = {
    "accounts.google.com",     // Google sign-in
    "accounts.youtube.com",    // YouTube accounts
    "oauth2.googleapis.com",   // OAuth 2.0 tokens
    "apis.google.com",         // Google's API host
    "content.googleapis.com",  // content API
    "docs.google.com",         // Google Docs
    "drive.google.com",        // Google Drive
};

// Google-family domains. Each rule is independent; a host that satisfies one is internal.
struct ProviderHostRule {
  enum class Test {
    Equals,
    EndsWith,
    // The brand label followed by a country-code suffix (".de", ".com.eg", ".co.uk"),
    // the whole host; with SubdomainOf, a subdomain of such a host at any depth.
    CountryDomain,
    SubdomainOfCountryDomain,
  };
  Test test;
  std::string_view text;
};

inline constexpr std::array<ProviderHostRule, 9> PROVIDER_HOST_RULES = {{
    {ProviderHostRule::Test::Equals, "google.com"},
    {ProviderHostRule::Test::CountryDomain, "google"},
    {ProviderHostRule::Test::EndsWith, ".google.com"},
    {ProviderHostRule::Test::SubdomainOfCountryDomain, "google"},
    {ProviderHostRule::Test::EndsWith, ".googleapis.com"},
    {ProviderHostRule::Test::Equals, "youtube.com"},
    {ProviderHostRule::Test::EndsWith, ".gstatic.com"},
    {ProviderHostRule::Test::EndsWith, ".googleusercontent.com"},
    {ProviderHostRule::Test::EndsWith, ".youtube.com"},
}};

// True when the address belongs inside the main window.
bool is_internal_url(const webshell::Url& url);
// True for a page of the service: http or https on SERVICE_HOST or a subdomain of it.
bool is_service_url(const webshell::Url& url);
// True when the host is a Google-family host by PROVIDER_HOST_RULES.
bool is_google_host(std::string_view host);

// Navigation handlers: true lets the navigation proceed, false cancels it.
bool on_main_navigation(const webshell::App& app, const webshell::Url& url);
bool on_buddy_navigation(const webshell::App& app, const webshell::Url& url);

// The new windows that pages of the main window ask for, and the navigations and new windows
// of every window a page opened, follow the main window's rule: what it would show opens; an
// outside address goes to the desktop's browser instead.
webshell::NewWindowHandler new_window_policy(const webshell::App& app);
// The companion shows only its own page: content of its own (blob, data, about:blank) opens
// in a new window, any other address goes where the companion's rule sends it (another page
// of the service to the main window, an outside one to the browser) and opens nothing.
webshell::NewWindowHandler buddy_new_window_policy(const webshell::App& app);

}  // namespace tavrin

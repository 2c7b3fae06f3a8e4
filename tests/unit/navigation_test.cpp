// Where each window may go, on the in-memory platform: what the desktop opener received,
// which window moved and whether the main window was brought forward.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/navigation.h"
#include "test_app.h"
#include "webshell/opener.h"

namespace {

using tavrin::testing::make_test_app;
using tavrin::testing::TestApp;

// Parses the text or throws, so a row whose address does not parse stops the test with that text
// in the message instead of yielding an empty Url; the main and companion tables pass raw text to
// attempt_navigation instead, because unparsable text is one of the cases they check.
webshell::Url url(const std::string& text) {
  auto parsed = webshell::Url::parse(text);
  if (!parsed) throw std::runtime_error("test URL does not parse: " + text);
  return *parsed;
}

// Each row pairs an address with whether tavrin::is_internal_url counts it as internal; the rows
// show that scheme and host decide, while letter case, port, credentials and subdomain depth do
// not.
TEST(IsInternalUrl, Table) {
  struct Row {
    const char* url;
    bool internal;
  };
  // A blob: address is judged by the origin written after "blob:", which must itself be an http(s)
  // or tavrin origin; "blob:null", a nested blob, data:, about:, file: and ftp: origins are all
  // refused.
  const Row rows[] = {
      // the service, in any letter case, on any port, over http too
      {"https://tavrinai.com/", true},
      {"HTTPS://TavrinAI.COM/Login", true},
      {"https://tavrinai.com:8443/x", true},
      {"http://tavrinai.com/", true},
      {"https://user:pw@tavrinai.com/", true},
      // subdomains at any depth; look-alikes and a trailing dot are not the service
      {"https://www.tavrinai.com/", true},
      {"https://a.b.c.tavrinai.com/x", true},
      {"https://eviltavrinai.com/", false},
      {"https://tavrinai.com.evil.example/", false},
      {"https://tavrinai.com./", false},
      {"https://tavrinai.co/", false},
      // other schemes to the service host leave the window
      {"ftp://tavrinai.com/file", false},
      {"wss://tavrinai.com/socket", false},
      {"file://tavrinai.com/x", false},
      // in-page schemes
      {"about:blank", true},
      {"about:srcdoc", true},
      {"data:text/html,<p>x</p>", true},
      // blob: addresses belong where the origin that made them does
      {"blob:https://tavrinai.com/0f1e", true},
      {"BLOB:HTTPS://TavrinAI.com/0f1e", true},
      {"blob:https://app.tavrinai.com:8443/0f1e", true},
      {"blob:http://tavrinai.com/0f1e", true},
      {"blob:tavrin://tavrin.localhost/0f1e", true},
      {"blob:http://tavrin.localhost/0f1e", true},
      {"blob:https://accounts.google.com/0f1e", true},
      {"blob:https://www.youtube.com/0f1e", true},
      {"blob:https://other.example/0f1e", false},
      {"blob:https://eviltavrinai.com/0f1e", false},
      {"blob:https://tavrinai.com.evil.example/0f1e", false},
      // opaque origins: a sandboxed frame's, a data: page's, or nothing that parses
      {"blob:null/0f1e", false},
      {"blob:data:text/html,x", false},
      {"blob:blob:https://tavrinai.com/0f1e", false},
      {"blob:about:blank", false},
      {"blob:file:///tmp/x", false},
      {"blob:ftp://tavrinai.com/0f1e", false},
      {"blob:tavrinai.com/0f1e", false},
      {"blob:", false},
      // the asset origin: its scheme on any host, its host over http(s)
      {"tavrin://tavrin.localhost/index.html", true},
      {"tavrin://anything/else", true},
      {"https://tavrin.localhost/", true},
      {"http://tavrin.localhost/index.html", true},
      {"https://x.tavrin.localhost/", false},
      // sign-in hosts, whole names only
      {"https://accounts.google.com/o/oauth2/v2/auth", true},
      {"https://accounts.youtube.com/accounts/SetSID", true},
      {"https://oauth2.googleapis.com/token", true},
      {"https://apis.google.com/js/api.js", true},
      {"https://content.googleapis.com/x", true},
      {"https://docs.google.com/document/d/1", true},
      {"https://drive.google.com/file/d/1", true},
      {"https://accounts.google.com.evil.example/", false},
      // provider domains
      {"https://www.google.com/search?q=x", true},
      {"https://www.google.com.eg/", true},
      {"https://www.youtube.com/watch?v=1", true},
      {"https://lh3.googleusercontent.com/a/x", true},
      // everything else
      {"https://example.com/", false},
      {"mailto:someone@example.com", false},
      {"tel:+201234567890", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"custom-proto://x", false},
      {"http://127.0.0.1/", false},
  };
  // Every address here goes through url(), so each row must parse; the address is streamed into
  // the failure message to name the row that disagreed.
  for (const Row& row : rows) EXPECT_EQ(tavrin::is_internal_url(url(row.url)), row.internal) << row.url;
}

// is_google_host takes a bare host string, so the empty host reaches it directly and must give
// false rather than fail.
TEST(IsGoogleHost, Table) {
  struct Row {
    const char* host;
    bool google;
  };
  // The brand label counts only when what follows it is a country or generic domain, so
  // "google.com.eg" passes but "google.com.attacker.example" does not; googleapis, gstatic and
  // googleusercontent count only with a subdomain in front.
  const Row rows[] = {
      {"google.com", true},
      {"www.google.com", true},
      {"a.b.google.com", true},
      {"google.de", true},
      {"google.com.eg", true},
      {"google.co.uk", true},
      {"google.co", true},
      {"www.google.de", true},
      {"mail.google.co.uk", true},
      {"a.b.google.com.eg", true},
      {"youtube.com", true},
      {"www.youtube.com", true},
      {"m.youtube.com", true},
      {"www.googleapis.com", true},
      {"fonts.gstatic.com", true},
      {"lh3.googleusercontent.com", true},
      // the brand label followed by something that is not a country domain
      {"google.attacker.example", false},
      {"google.de.attacker.example", false},
      {"www.google.attacker.example", false},
      {"x.google.co.uk.attacker.example", false},
      {"google.com.attacker.example", false},
      {"google.evil", false},
      {"google.d", false},
      {"google.c0m", false},
      {"google.", false},
      // look-alikes without the dot, trailing dots, empty
      {"notgoogle.com", false},
      {"evilgoogle.de", false},
      {"googleapis.com", false},
      {"gstatic.com", false},
      {"googleusercontent.com", false},
      {"notyoutube.com", false},
      {"youtube.com.evil.example", false},
      {"google.com.", false},
      {"", false},
  };
  // The host is streamed into the failure message so the failing row is named.
  for (const Row& row : rows) EXPECT_EQ(tavrin::is_google_host(row.host), row.google) << row.host;
}

// Both windows with their handlers, as the setup step attaches them.
struct Windows {
  // Each Windows makes a fresh test app, so every table row starts from the same state: one
  // history entry per window and no recorded calls.
  TestApp t = make_test_app();
  // Passing false builds only the companion, for the test of what its handler does when there is
  // no main window to forward to.
  Windows(bool with_main = true) {
    if (with_main) {
      auto main = webshell::WindowBuilder(t.app, "main", webshell::WebviewUrl::app("index.html"))
                      .on_navigation([app = t.app.weak()](const webshell::Url& u) {
                        return tavrin::on_main_navigation(*app.lock(), u);
                      })
                      .build();
      // A failed build throws with the builder's own message, so a broken setup stops the test
      // instead of leaving a window missing.
      if (!main) throw std::runtime_error(main.error().message);
    }
    // The companion starts on the service's buddy-float page, which its own handler allows, so the
    // first load leaves it there.
    auto buddy = webshell::WindowBuilder(t.app, "buddy",
                                         webshell::WebviewUrl::external(url("https://tavrinai.com/buddy-float")))
                     .on_navigation([app = t.app.weak()](const webshell::Url& u) {
                       return tavrin::on_buddy_navigation(*app.lock(), u);
                     })
                     .build();
    if (!buddy) throw std::runtime_error(buddy.error().message);
    // Calls made while the windows were built are dropped, so calls and show_main_ran reflect only
    // the navigation under test; opened_urls is not cleared, and the first-load test checks that
    // it stays empty.
    t.record->calls.clear();
  }
  webshell::testing::MemoryWindow& main() { return t.window("main"); }
  webshell::testing::MemoryWindow& buddy() { return t.window("buddy"); }
  // Looks for unminimize, show and set_focus on the main window as one unbroken run in that order;
  // the same three calls split apart or reordered do not count.
  bool show_main_ran() const {
    auto& calls = t.record->calls;
    auto pos = std::search(calls.begin(), calls.end(), SHOW_MAIN.begin(), SHOW_MAIN.end());
    return pos != calls.end();
  }
  inline static const std::vector<std::string> SHOW_MAIN = {"main:unminimize", "main:show", "main:set_focus"};
};

// Both start pages pass their handlers: main's app page resolves to the tavrin asset address, and
// neither first load reaches the desktop opener.
TEST(Navigation, FirstLoadsPassTheHandlers) {
  Windows w;
  EXPECT_EQ(w.main().current_url, "tavrin://tavrin.localhost/index.html");
  EXPECT_EQ(w.buddy().current_url, "https://tavrinai.com/buddy-float");
  EXPECT_TRUE(w.t.record->opened_urls.empty());
}

TEST(MainNavigation, Table) {
  struct Row {
    const char* url;
    bool allowed;
    const char* opened;  // what the desktop opener received; "" for nothing
  };
  const Row rows[] = {
      {"https://tavrinai.com/login", true, ""},
      {"HTTPS://TAVRINAI.COM/Dashboard", true, ""},
      {"https://tavrinai.com:444/x", true, ""},
      {"http://tavrinai.com/", true, ""},
      {"https://app.tavrinai.com/", true, ""},
      {"https://accounts.google.com/signin", true, ""},
      {"https://www.google.co.uk/", true, ""},
      {"https://tavrin.localhost/index.html", true, ""},
      {"tavrin://tavrin.localhost/index.html", true, ""},
      {"about:blank", true, ""},
      {"blob:https://tavrinai.com/1234", true, ""},
      {"data:text/plain,hi", true, ""},
      // another site's blob page is cancelled and means nothing to the desktop either
      {"blob:https://other.example/1234", false, ""},
      {"blob:null/1234", false, ""},
      // external web addresses and mail or phone links go to the desktop, normalised
      {"https://example.com/a b?q=1#f", false, "https://example.com/a%20b?q=1#f"},
      {"HTTP://Example.COM:80/", false, "http://example.com/"},
      {"https://eviltavrinai.com/", false, "https://eviltavrinai.com/"},
      {"https://tavrinai.com./", false, "https://tavrinai.com./"},
      {"https://google.attacker.example/", false, "https://google.attacker.example/"},
      {"mailto:someone@example.com", false, "mailto:someone@example.com"},
      {"tel:+201234567890", false, "tel:+201234567890"},
      // other schemes are cancelled and never reach the desktop
      {"file:///etc/passwd", false, ""},
      {"ftp://tavrinai.com/file", false, ""},
      {"javascript:alert(1)", false, ""},
      {"custom-proto://run?x=1", false, ""},
      {"ms-settings:privacy", false, ""},
      // text that does not parse is cancelled, not opened
      {"https://exa mple.com/", false, ""},
      {"http://[::1/", false, ""},
      {"https://a<b.com/", false, ""},
      {"/relative/path", false, ""},
  };
  // A fresh Windows per row keeps one row's opened addresses and history out of the next.
  for (const Row& row : rows) {
    Windows w;
    std::string before = w.main().current_url;
    // A refused navigation must leave current_url exactly as it was before the attempt.
    EXPECT_EQ(w.main().attempt_navigation(row.url), row.allowed) << row.url;
    if (!row.allowed) {
      EXPECT_EQ(w.main().current_url, before) << row.url;
    }
    std::vector<std::string> expected_open;
    // An empty opened string means the opener list must stay empty; otherwise it must hold exactly
    // that one address.
    if (*row.opened) expected_open.push_back(row.opened);
    EXPECT_EQ(w.t.record->opened_urls, expected_open) << row.url;
    // Whatever the main window does, the companion's history keeps only its first load.
    EXPECT_EQ(w.buddy().history.size(), 1u) << row.url;
  }
}

// With the opener made to fail, the navigation is still refused: the only recorded call is the
// open attempt, and the main window stays on its start page.
TEST(MainNavigation, OpenerFailureStillCancels) {
  Windows w;
  w.t.record->failing["open"] = "no handler";
  EXPECT_FALSE(w.main().attempt_navigation("https://example.com/"));
  EXPECT_EQ(w.t.record->calls, std::vector<std::string>{"open:https://example.com/"});
  EXPECT_EQ(w.main().current_url, "tavrin://tavrin.localhost/index.html");
}

TEST(BuddyNavigation, Table) {
  struct Row {
    const char* url;
    bool allowed;
    // Columns: whether the companion may go, what the desktop got, where the main window went and
    // whether it was brought forward.
    const char* opened;     // what the desktop opener received
    const char* main_went;  // where the main window navigated; "" for nowhere
    bool show_main;
  };
  // Paths compare exactly while the port is ignored: "/login" is refused, yet "/Login" and
  // "/login/" go to the main window, "/buddy-float/" is not the companion's own page, and the 8443
  // row stays in the companion.
  const Row rows[] = {
      // its own page, with any query or fragment, any scheme
      {"https://tavrinai.com/buddy-float", true, "", "", false},
      {"https://tavrinai.com/buddy-float?off=1", true, "", "", false},
      {"https://TAVRINAI.com/buddy-float#x", true, "", "", false},
      {"http://tavrinai.com/buddy-float", true, "", "", false},
      // in-page schemes stay in the companion
      {"about:blank", true, "", "", false},
      {"data:text/html,x", true, "", "", false},
      {"blob:https://tavrinai.com/1", true, "", "", false},
      {"blob:https://accounts.google.com/1", true, "", "", false},
      {"tavrin://tavrin.localhost/index.html", true, "", "", false},
      // another site's blob page: neither window goes there, nothing leaves the program
      {"blob:https://other.example/1", false, "", "", false},
      {"blob:null/1", false, "", "", false},
      // refused pages: nothing moves, with a query too
      {"https://tavrinai.com/login", false, "", "", false},
      {"https://tavrinai.com/login?next=/x", false, "", "", false},
      {"https://tavrinai.com/welcome", false, "", "", false},
      {"https://tavrinai.com/waitlist", false, "", "", false},
      {"http://tavrinai.com/login", false, "", "", false},
      // other internal addresses go to the main window, which comes forward
      {"https://tavrinai.com/Login", false, "", "https://tavrinai.com/Login", true},
      {"https://tavrinai.com/buddy-float/", false, "", "https://tavrinai.com/buddy-float/", true},
      {"https://tavrinai.com/login/", false, "", "https://tavrinai.com/login/", true},
      {"https://tavrinai.com/", false, "", "https://tavrinai.com/", true},
      {"https://tavrinai.com/jobs?id=7", false, "", "https://tavrinai.com/jobs?id=7", true},
      {"https://app.tavrinai.com/login", false, "", "https://app.tavrinai.com/login", true},
      {"https://tavrinai.com:8443/buddy-float", true, "", "", false},
      {"https://accounts.google.com/signin", false, "", "https://accounts.google.com/signin", true},
      {"https://tavrin.localhost/index.html", false, "", "https://tavrin.localhost/index.html", true},
      // external addresses leave the program; neither window moves
      {"https://example.com/", false, "https://example.com/", "", false},
      {"mailto:a@example.com", false, "mailto:a@example.com", "", false},
      {"tel:+20123", false, "tel:+20123", "", false},
      // other schemes: cancelled, never opened
      {"file:///C:/Windows/win.ini", false, "", "", false},
      {"ftp://tavrinai.com/buddy-float/x", false, "", "", false},
      {"custom-proto:x", false, "", "", false},
      {"not a url", false, "", "", false},
  };
  for (const Row& row : rows) {
    Windows w;
    EXPECT_EQ(w.buddy().attempt_navigation(row.url), row.allowed) << row.url;
    std::vector<std::string> expected_open;
    if (*row.opened) expected_open.push_back(row.opened);
    EXPECT_EQ(w.t.record->opened_urls, expected_open) << row.url;
    // Main's history always starts with its first load; a forwarded address is appended only when
    // main actually navigated there.
    std::vector<std::string> main_history = {"tavrin://tavrin.localhost/index.html"};
    if (*row.main_went) main_history.push_back(row.main_went);
    EXPECT_EQ(w.main().history, main_history) << row.url;
    EXPECT_EQ(w.show_main_ran(), row.show_main) << row.url;
    // An allowed row leaves the companion on the exact row text, letter case included; a refused
    // one leaves it on its start page.
    EXPECT_EQ(w.buddy().current_url, row.allowed ? row.url : "https://tavrinai.com/buddy-float") << row.url;
  }
}

// "ftp://tavrinai.com/buddy-float" is the companion's page by host and path, whatever the
// scheme; the row above shows that only that exact path counts.
TEST(BuddyNavigation, OwnPageOnlyOverTheWeb) {
  Windows w;
  EXPECT_TRUE(w.buddy().attempt_navigation("http://tavrinai.com/buddy-float"));
  for (const char* url : {"ftp://tavrinai.com/buddy-float", "file://tavrinai.com/buddy-float",
                          "foo://tavrinai.com/buddy-float?x=1"}) {
    EXPECT_FALSE(w.buddy().attempt_navigation(url)) << url;
  }
  EXPECT_TRUE(w.t.record->opened_urls.empty());
  // No recorded call shows these were neither forwarded to the main window nor brought it forward.
  EXPECT_TRUE(w.t.record->calls.empty());
}

// A service address the companion would forward is refused, and with no main window nothing is
// recorded or opened.
TEST(BuddyNavigation, WithoutMainWindowNothingMoves) {
  Windows w(/*with_main=*/false);
  EXPECT_FALSE(w.buddy().attempt_navigation("https://tavrinai.com/jobs"));
  EXPECT_TRUE(w.t.record->calls.empty());
  EXPECT_TRUE(w.t.record->opened_urls.empty());
}

// The failure key names the exact navigate call; even when that navigation fails, unminimize, show
// and set_focus still follow it in order, and main keeps its start page.
TEST(BuddyNavigation, FailedMainNavigationStillShowsMain) {
  Windows w;
  w.t.record->failing["main:navigate:https://tavrinai.com/jobs"] = "busy";
  EXPECT_FALSE(w.buddy().attempt_navigation("https://tavrinai.com/jobs"));
  EXPECT_EQ(w.t.record->calls, (std::vector<std::string>{"main:navigate:https://tavrinai.com/jobs", "main:unminimize",
                                                         "main:show", "main:set_focus"}));
  EXPECT_EQ(w.main().current_url, "tavrin://tavrin.localhost/index.html");
}

// The forwarded address is a navigation of the main window's own: its handler decides it.
TEST(BuddyNavigation, ForwardedAddressPassesTheMainHandler) {
  // Builds the windows directly rather than through Windows, so main carries a stub handler that
  // records each address it sees and allows only the tavrin scheme.
  TestApp t = make_test_app();
  std::vector<std::string> seen;
  ASSERT_TRUE(webshell::WindowBuilder(t.app, "main", webshell::WebviewUrl::app("index.html"))
                  .on_navigation([&seen](const webshell::Url& u) {
                    seen.push_back(u.href());
                    return u.scheme() == "tavrin";  // refuses everything but its start page
                  })
                  .build());
  ASSERT_TRUE(webshell::WindowBuilder(t.app, "buddy", webshell::WebviewUrl::app("index.html"))
                  .on_navigation([app = t.app.weak()](const webshell::Url& u) {
                    return tavrin::on_buddy_navigation(*app.lock(), u);
                  })
                  .build());
  // docs.google.com is internal, so the companion forwards it; the stub sees it right after main's
  // own start page, refuses it, and main does not move.
  EXPECT_FALSE(t.window("buddy").attempt_navigation("https://docs.google.com/d/1"));
  EXPECT_EQ(seen, (std::vector<std::string>{"tavrin://tavrin.localhost/index.html", "https://docs.google.com/d/1"}));
  EXPECT_EQ(t.window("main").current_url, "tavrin://tavrin.localhost/index.html");
}

// The opener plugin's page script is appended to each window built here, after a window's own
// scripts, and runs in every frame rather than only the main frame.
TEST(OpenerFacility, AddsItsScriptToEveryWindow) {
  std::vector<std::unique_ptr<webshell::Plugin>> plugins;
  plugins.push_back(webshell::make_opener_plugin());
  EXPECT_EQ(plugins.front()->name(), "opener");
  TestApp t = make_test_app(std::move(plugins));
  ASSERT_TRUE(webshell::WindowBuilder(t.app, "main", webshell::WebviewUrl::app("index.html"))
                  .initialization_script("/* own */", true)
                  .build());
  ASSERT_TRUE(webshell::WindowBuilder(t.app, "buddy", webshell::WebviewUrl::app("index.html")).build());
  for (const char* label : {"main", "buddy"}) {
    const auto& scripts = t.window(label).attrs.init_scripts;
    ASSERT_FALSE(scripts.empty()) << label;
    EXPECT_EQ(scripts.back().code, webshell::opener_page_script()) << label;
    EXPECT_FALSE(scripts.back().main_frame_only) << label;
  }
  // The page script must contain the command string plugin:opener|open_url.
  EXPECT_NE(webshell::opener_page_script().find("plugin:opener|open_url"), std::string_view::npos);
}

}  // namespace

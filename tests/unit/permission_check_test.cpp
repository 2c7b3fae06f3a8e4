// Page calls through the bridge on the in-memory platform: who may call what, and what the
// admitted window and app commands do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/permissions.h"
#include "test_app.h"
#include "webshell/bridge.h"

namespace {

using webshell::JsonValue;
using webshell::PageCallAnswer;
using Kind = webshell::PageCallAnswer::Kind;

// The asset origin as the local pages see it: the tavrin scheme on host tavrin.localhost with no
// port.
const std::string LOCAL = "tavrin://tavrin.localhost/index.html";
// A service page with a query and a fragment; the admission table expects neither to change what
// it may call.
const std::string SERVICE = "https://tavrinai.com/dashboard?tab=1#x";
const std::string COMPANION = "https://tavrinai.com/buddy-float?off=1";
// The five window commands that the table grants to both windows, from the local origin and from
// the service origin alike.
const std::vector<std::string> SHARED = {"plugin:window|set_focus", "plugin:window|set_ignore_cursor_events",
                                         "plugin:window|show", "plugin:window|start_dragging",
                                         "plugin:window|unminimize"};

// The exact text of an ACL refusal, so tests can tell a refusal by the table from a command that
// was admitted and then failed.
std::string refused(const std::string& key) { return "Command " + key + " not allowed by ACL"; }

// set_ignore_cursor_events fails without a boolean "value", so admitted probes of it get one;
// every other key gets an empty object.
JsonValue args_for(const std::string& key) {
  return key.ends_with("set_ignore_cursor_events") ? JsonValue{{"value", true}} : JsonValue::object();
}

class PageCommandTest : public ::testing::Test {
 protected:
  // Installs the real permission table and the identifier that AppQueriesAnswerFromTheContext
  // expects. It then opens "main" and "buddy" from index.html and clears the recorded calls, so
  // that the window setup leaves nothing in calls().
  void SetUp() override {
    auto context = tavrin::testing::test_context();
    auto permissions = tavrin::build_permission_table();
    ASSERT_TRUE(permissions);
    context.permissions = std::move(*permissions);
    context.config.identifier = "com.tavrinai.desktop";
    // TestApp lives in an optional so that it can be built after the asserts on the permission
    // table.
    t_.emplace(tavrin::testing::make_test_app(
        {},
        [](webshell::App& app) -> webshell::Result<void> {
          for (const char* label : {"main", "buddy"}) {
            auto window = webshell::WindowBuilder(app, label, webshell::WebviewUrl::app("index.html")).build();
            // A failed window build is returned, which fails the app start and the ready()
            // assertion below.
            if (!window) return std::unexpected(window.error());
          }
          return {};
        },
        std::move(context)));
    ASSERT_TRUE(t_->app.core().ready());
    t_->record->calls.clear();
  }

  PageCallAnswer call(const std::string& window, const std::string& url, const std::string& key,
                      JsonValue args = JsonValue::object()) {
    // Calls without an explicit invoke key; ForeignInvokeKeyGetsNoAnswerAndRunsNothing covers the
    // form that passes one.
    return t_->window(window).invoke(url, key, std::move(args));
  }
  webshell::testing::MemoryWindow& window(const std::string& label) { return t_->window(label); }
  std::vector<std::string>& calls() { return t_->record->calls; }

  std::optional<tavrin::testing::TestApp> t_;
};

TEST_F(PageCommandTest, AppQueriesAnswerFromTheContext) {
  struct Row {
    std::string key;
    JsonValue answer;
  };
  // The identifier row matches the value set in SetUp, not a default of the test context.
  for (const Row& row : {Row{"plugin:app|name", "Tavrin"}, Row{"plugin:app|version", "2.2.0"},
                         Row{"plugin:app|identifier", "com.tavrinai.desktop"}}) {
    auto answer = call("main", LOCAL, row.key);
    ASSERT_EQ(answer.kind, Kind::Resolved) << row.key << ": " << answer.error;
    EXPECT_EQ(answer.value, row.answer);
  }
}

// Who may call what: every kind of calling page against a sample of keys.
TEST_F(PageCommandTest, AdmissionTable) {
  struct Row {
    std::string window;
    std::string url;
    std::vector<std::string> admitted;
  };
  // Includes case variants and an extra "|" segment; no row admits them, so the tests expect key
  // matching to be exact and case-sensitive.
  const std::vector<std::string> PROBES = {
      "plugin:app|version",      "plugin:window|title",         "plugin:menu|new",
      "plugin:window|hide",      "plugin:window|close",         "plugin:opener|open_url",
      "plugin:window-state|save_window_state", "plugin:autostart|enable", "plugin:Window|show",
      "plugin:window|Show",      "plugin:window|show|extra"};
  // Only the local main page gets app version, window title and menu new, on top of SHARED; hide,
  // close, opener, window-state and autostart are refused everywhere.
  std::vector<std::string> local_main = {"plugin:app|version", "plugin:window|title", "plugin:menu|new"};
  local_main.insert(local_main.end(), SHARED.begin(), SHARED.end());
  // Remote pages must be https on exactly tavrinai.com. An explicit :443 and user info still
  // match, while http, subdomains, port 8443 and a longer host ending do not. Local pages need the
  // tavrin scheme, host tavrin.localhost and no port.
  const std::vector<Row> rows = {
      {"main", LOCAL, local_main},
      {"main", "tavrin://tavrin.localhost:5173/other", {}},  // another port is another program's
      {"buddy", LOCAL, SHARED},
      {"main", SERVICE, SHARED},
      {"buddy", COMPANION, SHARED},
      {"main", "https://tavrinai.com:443/", SHARED},
      {"main", "https://user:pw@tavrinai.com/x", SHARED},
      {"main", "http://tavrinai.com/dashboard", {}},
      {"main", "https://www.tavrinai.com/dashboard", {}},
      {"buddy", "https://app.tavrinai.com/buddy-float", {}},
      {"main", "https://tavrinai.com:8443/dashboard", {}},
      {"main", "https://tavrinai.com.evil.example/", {}},
      {"main", "https://accounts.google.com/signin", {}},
      {"main", "http://tavrin.localhost/index.html", {}},
      {"main", "https://tavrin.localhost/index.html", {}},
      {"main", "tavrin://evil.localhost/index.html", {}},
      {"main", "about:blank", {}},
      {"main", "", {}},
  };
  std::vector<std::string> keys = PROBES;
  keys.insert(keys.end(), SHARED.begin(), SHARED.end());
  for (const Row& row : rows) {
    for (const auto& key : keys) {
      // Each row is checked against every probe plus SHARED, so a key missing from row.admitted
      // must be refused for that page.
      bool admitted = std::find(row.admitted.begin(), row.admitted.end(), key) != row.admitted.end();
      auto answer = call(row.window, row.url, key, args_for(key));
      // An admitted key is only required not to be refused by the ACL; it may still fail later, as
      // plugin:menu|new does in AnswersBesideTheTable.
      if (admitted) {
        EXPECT_FALSE(answer.kind == Kind::Rejected && answer.error == refused(key))
            << row.window << " " << row.url << " " << key;
      } else {
        EXPECT_EQ(answer.kind, Kind::Rejected) << row.window << " " << row.url << " " << key;
        EXPECT_EQ(answer.error, refused(key)) << row.window << " " << row.url << " " << key;
      }
    }
  }
}

TEST_F(PageCommandTest, RefusedCallsChangeNothing) {
  // The www subdomain is refused, and no window action is recorded, so the check comes before the
  // command runs.
  auto answer = call("main", "https://www.tavrinai.com/", "plugin:window|show", {{"label", "buddy"}});
  EXPECT_EQ(answer.error, refused("plugin:window|show"));
  EXPECT_TRUE(calls().empty());
}

TEST_F(PageCommandTest, ForeignInvokeKeyGetsNoAnswerAndRunsNothing) {
  for (const char* key : {"plugin:app|version", "plugin:window|show", "plugin:opener|open_url"}) {
    // A wrong or empty invoke key gets Kind::None, meaning no answer at all rather than a
    // rejection, and nothing runs.
    auto answer = window("main").invoke(LOCAL, key, JsonValue::object(), std::string("not-the-key"));
    EXPECT_EQ(answer.kind, Kind::None) << key;
    answer = window("main").invoke(LOCAL, key, JsonValue::object(), std::string(""));
    EXPECT_EQ(answer.kind, Kind::None) << key;
  }
  EXPECT_TRUE(calls().empty());
}

TEST_F(PageCommandTest, WindowCommandsActOnTheCallerOrTheLabelledWindow) {
  struct Row {
    std::string window;
    std::string url;
    std::string key;
    JsonValue args;
    std::string expected_call;
  };
  // Without a label, or with an empty one, the command acts on the caller; a label targets the
  // named window. A value of false is recorded as accept_cursor_events and true as
  // ignore_cursor_events.
  const std::vector<Row> rows = {
      {"buddy", COMPANION, "plugin:window|show", {{"label", "main"}}, "main:show"},
      {"main", SERVICE, "plugin:window|set_focus", JsonValue::object(), "main:set_focus"},
      {"main", SERVICE, "plugin:window|set_focus", {{"label", ""}}, "main:set_focus"},
      {"main", SERVICE, "plugin:window|set_ignore_cursor_events", {{"value", false}, {"label", "buddy"}},
       "buddy:accept_cursor_events"},
      {"buddy", COMPANION, "plugin:window|set_ignore_cursor_events", {{"value", true}}, "buddy:ignore_cursor_events"},
      {"buddy", COMPANION, "plugin:window|start_dragging", JsonValue::object(), "buddy:start_dragging"},
      {"main", LOCAL, "plugin:window|unminimize", {{"label", "buddy"}}, "buddy:unminimize"},
      {"buddy", LOCAL, "plugin:window|start_dragging", {{"label", "main"}}, "main:start_dragging"},
  };
  for (const Row& row : rows) {
    calls().clear();
    auto answer = call(row.window, row.url, row.key, row.args);
    EXPECT_EQ(answer.kind, Kind::Resolved) << row.key << ": " << answer.error;
    EXPECT_EQ(calls(), std::vector<std::string>{row.expected_call}) << row.key;
  }
  // main was shown by the first row. buddy's flag is true because its last
  // set_ignore_cursor_events, in the fifth row, passed true after the fourth row's false.
  EXPECT_TRUE(window("main").live.visible);
  EXPECT_TRUE(window("buddy").ignore_cursor_events);
}

TEST_F(PageCommandTest, BadWindowCommandArgumentsFailWithoutEffect) {
  struct Row {
    std::string key;
    JsonValue args;
    std::string error;
  };
  // An unknown label gives "window not found", and a label of the wrong type or a missing value
  // gives the argument errors, each with its exact text.
  const std::vector<Row> rows = {
      {"plugin:window|show", {{"label", "nowhere"}}, "window not found"},
      {"plugin:window|set_ignore_cursor_events", {{"value", true}, {"label", "nowhere"}}, "window not found"},
      {"plugin:window|show", {{"label", 7}}, "invalid args `label` for command: expected a string"},
      {"plugin:window|set_ignore_cursor_events", JsonValue::object(),
       "invalid args `value` for command `set_ignore_cursor_events`: expected a boolean"},
  };
  for (const Row& row : rows) {
    auto answer = call("main", SERVICE, row.key, row.args);
    EXPECT_EQ(answer.kind, Kind::Rejected) << row.key;
    EXPECT_EQ(answer.error, row.error) << row.key;
  }
  // No row reaches a window, even though every key here is admitted for the service page.
  EXPECT_TRUE(calls().empty());
}

TEST_F(PageCommandTest, AnswersBesideTheTable) {
  struct Row {
    std::string window;
    std::string url;
    std::string key;
    std::string error;
  };
  // The channel fetch key is not in the table; the rows below show that it is answered for any
  // page.
  const std::string fetch(webshell::CHANNEL_FETCH_COMMAND);
  const std::vector<Row> rows = {
      // A local page's key without the prefix skips the table and finds no handler.
      {"main", LOCAL, "my_command", "Command my_command not found"},
      {"buddy", LOCAL, "my_command", "Command my_command not found"},
      {"main", SERVICE, "my_command", refused("my_command")},
      // The channel fetch is open to every page, even one with no grant at all.
      {"main", "https://accounts.google.com/", fetch, "channel data not found"},
      {"buddy", LOCAL, fetch, "channel data not found"},
      // Admitted, but a command the facility does not know: named without its facility.
      {"main", LOCAL, "plugin:menu|new", "Command new not found"},
      {"main", LOCAL, "plugin:window|title", "Command title not found"},
      {"main", LOCAL, "plugin:app|bundle_type", "Command bundle_type not found"},
  };
  for (const Row& row : rows) {
    auto answer = call(row.window, row.url, row.key);
    EXPECT_EQ(answer.kind, Kind::Rejected) << row.key;
    EXPECT_EQ(answer.error, row.error) << row.window << " " << row.url << " " << row.key;
  }
}

// ---- the check on its own ----

webshell::CommandGrant grant(webshell::PageOrigin origin, std::vector<std::string> windows,
                             std::vector<std::string> webviews = {}) {
  // Each pattern string is compiled and dereferenced without a check, so callers must pass
  // patterns that compile.
  webshell::CommandGrant g;
  g.origin = std::move(origin);
  for (auto& w : windows) g.windows.push_back(*webshell::GlobPattern::compile(w));
  for (auto& w : webviews) g.webviews.push_back(*webshell::GlobPattern::compile(w));
  return g;
}

TEST(AuthorizePageCommand, DeniedWinsOverAllowedForTheSameOrigin) {
  webshell::PermissionTable table;
  table.allowed["plugin:app|name"].push_back(grant(webshell::PageOrigin::local(), {"*"}));
  // The denial names only the window "nobody", yet the call from "main" is refused, so a Local
  // denial applies here whatever its labels.
  table.denied["plugin:app|name"].push_back(grant(webshell::PageOrigin::local(), {"nobody"}));
  webshell::AssetOrigin origin{"tavrin", "tavrin.localhost"};
  // The invoke key "k" matches the one passed to authorize_page_command, so the call gets past the
  // key check to the table.
  webshell::PageCall call{"plugin:app|name", JsonValue::object(), LOCAL, "k", "main", "main", {}};
  auto decision = webshell::authorize_page_command(table, origin, "k", call);
  EXPECT_EQ(decision.kind, webshell::PageCommandDecision::Kind::Refuse);
  EXPECT_EQ(decision.error, refused("plugin:app|name"));
  // A denial for Remote pages does not touch Local ones.
  table.denied["plugin:app|name"] = {grant(*webshell::PageOrigin::remote("https://*/*"), {"*"})};
  decision = webshell::authorize_page_command(table, origin, "k", call);
  EXPECT_EQ(decision.kind, webshell::PageCommandDecision::Kind::Run);
  // The only grant left to run with is the single allowed one.
  EXPECT_EQ(decision.grants.size(), 1u);
}

TEST(AuthorizePageCommand, GuardedAppCommandsNeedAGrant) {
  webshell::PermissionTable table;
  // When app_commands_guarded is set, a key without the plugin prefix needs a grant. The built
  // table leaves the flag off, which is why my_command reaches "not found" in
  // AnswersBesideTheTable.
  table.app_commands_guarded = true;
  webshell::AssetOrigin origin{"tavrin", "tavrin.localhost"};
  webshell::PageCall call{"my_command", JsonValue::object(), LOCAL, "k", "main", "main", {}};
  EXPECT_EQ(webshell::authorize_page_command(table, origin, "k", call).kind,
            webshell::PageCommandDecision::Kind::Refuse);
}

// The fourth argument is matched against the webview patterns and the fifth against the window
// patterns. "side-1" matches "side-?", and "main" matches "ma*". A Remote page never matches a
// Local grant.
TEST(GrantMatches, PageLabelsFirstThenWindowLabels) {
  std::optional<webshell::Url> url = *webshell::Url::parse("https://tavrinai.com/x");
  auto g = grant(webshell::PageOrigin::local(), {"ma*"}, {"side-?"});
  EXPECT_TRUE(webshell::grant_matches(g, webshell::PageOrigin::Kind::Local, url, "side-1", "buddy"));
  EXPECT_TRUE(webshell::grant_matches(g, webshell::PageOrigin::Kind::Local, url, "other", "main"));
  EXPECT_FALSE(webshell::grant_matches(g, webshell::PageOrigin::Kind::Local, url, "other", "buddy"));
  EXPECT_FALSE(webshell::grant_matches(g, webshell::PageOrigin::Kind::Remote, url, "side-1", "main"));
}

TEST(PageOriginOf, LocalOnlyForTheAssetOrigin) {
  using K = webshell::PageOrigin::Kind;
  // Both forms name the same host; they differ only in scheme.
  const webshell::AssetOrigin gtk_form{"tavrin", "tavrin.localhost"};
  // WebView2 serves the asset origin over http, on a host that is the loopback address: any
  // program of the machine can serve it on a port of its own.
  const webshell::AssetOrigin windows_form{"http", "tavrin.localhost"};
  const std::vector<std::string> no_protocols;
  const std::vector<std::string> tavrin_protocol{"tavrin"};
  struct Case {
    const webshell::AssetOrigin& origin;
    const std::vector<std::string>& protocols;
    const char* address;
    K expected;
  };
  // With the custom scheme, uppercase makes the page Remote, but in the http form the host is
  // case-folded and stays Local. Listing "tavrin" in the protocols also admits the http form on
  // the asset host. There, :80 counts as no port, while :8080, :443, https, subdomains and
  // unparsable text are Remote.
  const Case cases[] = {
      {gtk_form, no_protocols, "tavrin://tavrin.localhost/index.html", K::Local},
      {gtk_form, no_protocols, "TAVRIN://TAVRIN.localhost/", K::Remote},  // an opaque host keeps its case
      {gtk_form, no_protocols, "tavrin://tavrin.localhost:8080/index.html", K::Remote},
      {gtk_form, no_protocols, "http://tavrin.localhost/", K::Remote},
      {gtk_form, tavrin_protocol, "http://tavrin.localhost/", K::Local},
      {gtk_form, tavrin_protocol, "http://tavrin.localhost:80/", K::Local},  // the default port is no port
      {gtk_form, tavrin_protocol, "http://tavrin.localhost:8080/", K::Remote},
      {gtk_form, tavrin_protocol, "http://x.tavrin.localhost/", K::Remote},
      {gtk_form, no_protocols, "not a url", K::Remote},
      {windows_form, no_protocols, "http://tavrin.localhost/index.html", K::Local},
      {windows_form, no_protocols, "http://TAVRIN.localhost:80/index.html", K::Local},
      {windows_form, no_protocols, "http://tavrin.localhost:8080/index.html", K::Remote},
      {windows_form, no_protocols, "http://tavrin.localhost:443/", K::Remote},
      {windows_form, no_protocols, "https://tavrin.localhost/", K::Remote},
      {windows_form, no_protocols, "http://x.tavrin.localhost/", K::Remote},
  };
  for (const Case& c : cases)
    EXPECT_EQ(webshell::page_origin_of(c.address, c.origin, c.protocols), c.expected) << c.address;
}

}  // namespace

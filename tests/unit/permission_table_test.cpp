// The compiled-in page-command permissions: the declared catalogue and the resolved table.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "context/permissions.h"
#include "shell/constants.h"

namespace {

using webshell::PageOrigin;
using webshell::PermissionTable;

// Built once in a function-local static. A build failure throws, so every test that uses it fails
// instead of reading a partial table.
const PermissionTable& table() {
  static const PermissionTable built = [] {
    auto t = tavrin::build_permission_table();
    if (!t) throw std::runtime_error(t.error().message);
    return std::move(*t);
  }();
  return built;
}

// Returns the pattern texts in stored order; the tests compare them as vectors, so order matters.
std::vector<std::string> labels_of(const webshell::CommandGrant& grant) {
  std::vector<std::string> out;
  for (auto& p : grant.windows) out.push_back(p.text());
  return out;
}

const std::vector<std::string> SHARED_WINDOW_KEYS = {
    "plugin:window|set_focus", "plugin:window|set_ignore_cursor_events", "plugin:window|show",
    "plugin:window|start_dragging", "plugin:window|unminimize"};

// ---- catalogue ----

TEST(PermissionCatalogue, FacilitiesInKeyOrderWithTheirCounts) {
  struct Row {
    std::string key;
    std::size_t entries;
    std::size_t defaults;
  };
  // The manifests are iterated in key order, so "core" sorts before "core:app" here. The entries
  // add up to 6+0+36+8+10+44+18+2+32+36+158+7+6 = 363, the total checked below.
  const std::vector<Row> rows = {
      {"autostart", 6, 3},     {"core", 0, 9},         {"core:app", 36, 8},       {"core:event", 8, 4},
      {"core:image", 10, 5},   {"core:menu", 44, 22},  {"core:path", 18, 9},      {"core:resources", 2, 1},
      {"core:tray", 32, 16},   {"core:webview", 36, 4}, {"core:window", 158, 28}, {"opener", 7, 3},
      {"window-state", 6, 3}};
  const auto& manifests = table().manifests;
  ASSERT_EQ(manifests.size(), rows.size());
  std::size_t total = 0, i = 0;
  for (auto& [key, facility] : manifests) {
    const Row& row = rows[i++];
    EXPECT_EQ(key, row.key);
    EXPECT_EQ(facility.permissions.size(), row.entries) << key;
    // Asserted rather than expected because default_set is dereferenced on the next lines.
    ASSERT_TRUE(facility.default_set) << key;
    EXPECT_EQ(facility.default_set->id, "default");
    EXPECT_EQ(facility.default_set->summary, "");
    EXPECT_EQ(facility.default_set->members.size(), row.defaults) << key;
    EXPECT_TRUE(facility.named_sets.empty());
    EXPECT_FALSE(facility.scope_schema);
    total += facility.permissions.size();
  }
  EXPECT_EQ(total, 363u);
}

TEST(PermissionCatalogue, EntriesFollowTheIdRule) {
  for (auto& [key, facility] : table().manifests) {
    bool seen_deny = false;
    for (auto& [id, entry] : facility.permissions) {
      EXPECT_EQ(entry.id, id);
      EXPECT_FALSE(entry.summary);
      EXPECT_FALSE(entry.scope_deny);
      EXPECT_FALSE(entry.platform_codes);
      EXPECT_EQ(entry.revision, 0u);
      // Every "allow-" id comes before every "deny-" id.
      if (id.starts_with("deny-")) seen_deny = true;
      else EXPECT_FALSE(seen_deny) << key << " " << id;
      // This is the one entry with no commands; it carries a URL scope instead and is checked in
      // OpenerDefaultUrlsCarriesTheOnlyScope.
      if (id == "allow-default-urls") continue;
      bool allow = id.starts_with("allow-");
      const auto& named = allow ? entry.commands_allowed : entry.commands_denied;
      const auto& other = allow ? entry.commands_denied : entry.commands_allowed;
      ASSERT_EQ(named.size(), 1u) << key << " " << id;
      EXPECT_TRUE(other.empty());
      // The id must be the single command with its underscores turned into hyphens, so
      // set_icon_with_as_template becomes allow-set-icon-with-as-template.
      std::string words = named[0];
      for (auto& c : words)
        if (c == '_') c = '-';
      EXPECT_EQ(id, (allow ? "allow-" : "deny-") + words);
      EXPECT_FALSE(entry.scope_allow) << key << " " << id;
    }
  }
}

TEST(PermissionCatalogue, LookupsAreByFacility) {
  const auto& m = table().manifests;
  EXPECT_EQ(m.at("core:menu").permissions.at("allow-remove-at").commands_allowed, std::vector<std::string>{"remove_at"});
  EXPECT_EQ(m.at("core:event").permissions.at("deny-emit-to").commands_denied, std::vector<std::string>{"emit_to"});
  EXPECT_FALSE(m.at("core:app").permissions.contains("allow-remove-at"));
  // Ids are matched exactly: an underscore form or a capital letter finds nothing.
  EXPECT_FALSE(m.at("core:window").permissions.contains("allow-set_focus"));
  EXPECT_FALSE(m.at("core:window").permissions.contains("Allow-set-focus"));
  EXPECT_EQ(m.at("core:tray").permissions.at("allow-set-icon-with-as-template").commands_allowed,
            std::vector<std::string>{"set_icon_with_as_template"});
  EXPECT_FALSE(m.contains("path"));
  EXPECT_TRUE(m.at("core").permissions.empty());
  EXPECT_EQ(m.at("core").default_set->members,
            (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                      "core:webview:default", "core:app:default", "core:image:default",
                                      "core:resources:default", "core:menu:default", "core:tray:default"}));
  EXPECT_EQ(m.at("autostart").default_set->members,
            (std::vector<std::string>{"allow-enable", "allow-disable", "allow-is-enabled"}));
  // Map order and stored order differ.
  EXPECT_EQ(m.at("core:path").permissions.begin()->first, "allow-basename");
  EXPECT_EQ(m.at("core:path").default_set->members.front(), "allow-resolve-directory");
  EXPECT_EQ(m.at("core:window").permissions.begin()->first, "allow-activity-name");
  EXPECT_EQ(m.at("core:window").permissions.rbegin()->first, "deny-unminimize");
  EXPECT_EQ(m.at("core:window").default_set->members.back(), "allow-internal-toggle-maximize");
}

TEST(PermissionCatalogue, OpenerDefaultUrlsCarriesTheOnlyScope) {
  const auto& opener = table().manifests.at("opener");
  std::vector<std::string> ids;
  for (auto& [id, entry] : opener.permissions) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<std::string>{"allow-default-urls", "allow-open-path", "allow-open-url",
                                           "allow-reveal-item-in-dir", "deny-open-path", "deny-open-url",
                                           "deny-reveal-item-in-dir"}));
  const auto& entry = opener.permissions.at("allow-default-urls");
  EXPECT_TRUE(entry.commands_allowed.empty());
  EXPECT_TRUE(entry.commands_denied.empty());
  ASSERT_TRUE(entry.scope_allow);
  EXPECT_EQ(webshell::JsonValue(*entry.scope_allow),
            webshell::JsonValue::parse(R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},{"url":"https://*"}])"));
  EXPECT_FALSE(entry.scope_deny);
  EXPECT_EQ(opener.default_set->members,
            (std::vector<std::string>{"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}));
}

// The catalogue's "core" default set, expanded, is exactly the local main window's grant.
TEST(PermissionCatalogue, CoreDefaultsExpandToTheLocalMainCommands) {
  const auto& m = table().manifests;
  std::vector<std::string> expanded;
  for (auto& reference : m.at("core").default_set->members) {
    // For "core:path:default", rfind(':') gives "core:path", and substr(5) drops "core:" to build
    // keys like "plugin:path|basename".
    std::string facility = reference.substr(0, reference.rfind(':'));
    const auto& plugin = m.at(facility);
    for (auto& member : plugin.default_set->members)
      for (auto& command : plugin.permissions.at(member).commands_allowed)
        expanded.push_back("plugin:" + facility.substr(5) + "|" + command);
  }
  std::set<std::string> unique(expanded.begin(), expanded.end());
  // Equal sizes prove that no command appears under two facilities' defaults.
  EXPECT_EQ(unique.size(), expanded.size());
  EXPECT_EQ(unique.size(), 97u);

  std::set<std::string> local_main_only;
  for (auto& [key, grants] : table().allowed)
    if (grants.size() == 1) local_main_only.insert(key);
  EXPECT_EQ(local_main_only, unique);
}

// ---- resolved table ----

TEST(PermissionTable, ShapeOfTheTable) {
  const auto& t = table();
  EXPECT_EQ(t.allowed.size(), 102u);
  EXPECT_TRUE(t.denied.empty());
  EXPECT_TRUE(t.command_scopes.empty());
  EXPECT_TRUE(t.global_scopes.empty());
  EXPECT_TRUE(t.command_scope_store.empty());
  EXPECT_TRUE(t.global_scope_store.empty());
  EXPECT_FALSE(t.app_commands_guarded);
  std::size_t grants = 0, windows = 0;
  std::map<std::string, std::size_t> per_facility;
  for (auto& [key, list] : t.allowed) {
    ASSERT_TRUE(key.starts_with("plugin:")) << key;
    // "plugin:" is seven characters, so "plugin:window|show" gives "window". The window count of
    // 33 is its 28 defaults plus the 5 shared keys, and the nine counts sum to 102.
    per_facility[key.substr(7, key.find('|') - 7)]++;
    grants += list.size();
    for (auto& g : list) {
      windows += g.windows.size();
      EXPECT_TRUE(g.webviews.empty());
      EXPECT_FALSE(g.scope_id);
    }
  }
  // 97 single-grant keys plus 5 keys with two grants give 97 + 10 = 107.
  EXPECT_EQ(grants, 107u);
  // Each single grant names one window and each shared grant two, so 97 + 5×2×2 = 117.
  EXPECT_EQ(windows, 117u);
  EXPECT_EQ(per_facility, (std::map<std::string, std::size_t>{{"app", 8}, {"event", 4}, {"image", 5}, {"menu", 22},
                                                               {"path", 9}, {"resources", 1}, {"tray", 16},
                                                               {"webview", 4}, {"window", 33}}));
  EXPECT_TRUE(t.allowed.contains("plugin:app|shell_version"));
  EXPECT_TRUE(t.allowed.contains("plugin:webview|webview_size"));
  EXPECT_FALSE(t.allowed.contains("plugin:window|hide"));
  EXPECT_FALSE(t.allowed.contains("plugin:Window|show"));
}

TEST(PermissionTable, LocalMainRows) {
  for (auto& [key, list] : table().allowed) {
    if (list.size() != 1) continue;
    EXPECT_TRUE(list[0].origin.is_local()) << key;
    EXPECT_EQ(labels_of(list[0]), std::vector<std::string>{"main"}) << key;
  }
}

TEST(PermissionTable, SharedWindowRowsAndTheirRemotePattern) {
  // Each pointer address is collected; five distinct ones mean each shared key has its own
  // compiled pattern, while a copy of a grant shares its pattern.
  std::set<const webshell::UrlPattern*> compilations;
  for (auto& key : SHARED_WINDOW_KEYS) {
    const auto& list = table().allowed.at(key);
    ASSERT_EQ(list.size(), 2u) << key;
    EXPECT_TRUE(list[0].origin.is_local());
    EXPECT_EQ(labels_of(list[0]), (std::vector<std::string>{"buddy", "main"}));
    EXPECT_EQ(list[1].origin.kind, PageOrigin::Kind::Remote);
    EXPECT_EQ(list[1].origin.pattern_text, "https://" + std::string(tavrin::SERVICE_HOST) + "/*");
    EXPECT_EQ(labels_of(list[1]), (std::vector<std::string>{"buddy", "main"}));
    ASSERT_TRUE(list[1].origin.compiled_pattern);
    compilations.insert(list[1].origin.compiled_pattern.get());
    // A copy of a grant shares its compiled pattern.
    webshell::CommandGrant copy = list[1];
    EXPECT_EQ(copy.origin.compiled_pattern.get(), list[1].origin.compiled_pattern.get());
  }
  EXPECT_EQ(compilations.size(), 5u);
  auto& pattern = *table().allowed.at("plugin:window|show")[1].origin.compiled_pattern;
  EXPECT_EQ(pattern.component(webshell::UrlPatternComponent::Protocol), "https");
  EXPECT_EQ(pattern.component(webshell::UrlPatternComponent::Hostname), tavrin::SERVICE_HOST);
  // An empty port component means the pattern matches only the default https port, in line with
  // the :8443 refusal in the admission table.
  EXPECT_EQ(pattern.component(webshell::UrlPatternComponent::Port), "");
  EXPECT_EQ(pattern.component(webshell::UrlPatternComponent::Pathname), "/*");
}

// These facilities are in the catalogue, but no key of theirs is granted to any page.
TEST(PermissionTable, NoPageReachesTheOpenerWindowStateOrAutostart) {
  for (auto& [key, list] : table().allowed) {
    EXPECT_FALSE(key.starts_with("plugin:opener|")) << key;
    EXPECT_FALSE(key.starts_with("plugin:window-state|")) << key;
    EXPECT_FALSE(key.starts_with("plugin:autostart|")) << key;
  }
}

}  // namespace

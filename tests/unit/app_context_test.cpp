// The context the program is really built from: every other test hands the shell a context
// of its own, so the compiled-in values are checked here, and answered through the bridge.
#include <gtest/gtest.h>

#include "context/app_context.h"
#include "test_app.h"
#include "webshell/bridge.h"

namespace {

// Built from the compiled asset table, not a test context. A change to the product's configuration
// or packaging must be mirrored in these expectations.
TEST(BuildAppContext, HoldsTheCompiledInValues) {
  auto context = tavrin::build_app_context(tavrin::EmbeddedAssetTable::compiled());

  EXPECT_EQ(context.config.product_name, "Tavrin");
  EXPECT_EQ(context.config.version, "2.2.0");
  EXPECT_EQ(context.config.identifier, "com.tavrinai.desktop");
  EXPECT_EQ(context.config.frontend_folder, "../src");
  EXPECT_EQ(context.config.bundle_icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                      "icons/icon.icns", "icons/icon.ico"}));

  EXPECT_EQ(context.package.name, "Tavrin");
  EXPECT_EQ(context.package.version, (webshell::SemVer{2, 2, 0, {}, {}}));
  EXPECT_EQ(context.package.authors, "");
  EXPECT_EQ(context.package.description, "Tavrin desktop (light)");
  EXPECT_EQ(context.package.package_name, "tavrin-desktop");

  // Among the icons, only the default window icon is compiled in. The app icon, tray icon and page
  // API scripts are absent.
  EXPECT_FALSE(context.app_icon);
  EXPECT_FALSE(context.tray_icon);
  EXPECT_FALSE(context.page_api_scripts);
  ASSERT_TRUE(context.default_window_icon);
  // The icon is RGBA at four bytes per pixel, so, for example, a 32 by 32 icon must carry 32 × 32
  // × 4 = 4096 bytes.
  EXPECT_EQ(context.default_window_icon->rgba.size(),
            std::size_t(context.default_window_icon->width) * context.default_window_icon->height * 4);

  // The counts are exact, so adding or removing a permission manifest or an allowed entry in the
  // build breaks this test on purpose.
  EXPECT_EQ(context.permissions.manifests.size(), 13u);
  EXPECT_EQ(context.permissions.allowed.size(), 102u);
  EXPECT_TRUE(context.permissions.denied.empty());
  // The compiled context does not guard the app commands. This is why the app queries in the next
  // test resolve.
  EXPECT_FALSE(context.permissions.app_commands_guarded);

  ASSERT_TRUE(context.assets);
  EXPECT_TRUE(context.assets->lookup("/index.html"));
}

// The start page is loaded from the compiled context, then the app plugin's name, version and
// identifier are asked through the bridge, as the page would ask them. Each must resolve to the
// compiled-in value.
TEST(BuildAppContext, StartPageAnswersTheAppQueriesFromIt) {
  auto t = tavrin::testing::make_test_app(
      {},
      [](webshell::App& app) -> webshell::Result<void> {
        auto window = webshell::WindowBuilder(app, "main", webshell::WebviewUrl::app("index.html")).build();
        if (!window) return std::unexpected(window.error());
        return {};
      },
      tavrin::build_app_context(tavrin::EmbeddedAssetTable::compiled()));
  ASSERT_TRUE(t.app.core().ready());
  // Each call is made as if posted by this origin, which is where the app URL for index.html
  // loads.
  const std::string start_page = "tavrin://tavrin.localhost/index.html";
  const std::pair<const char*, const char*> rows[] = {
      {"plugin:app|name", "Tavrin"}, {"plugin:app|version", "2.2.0"}, {"plugin:app|identifier", "com.tavrinai.desktop"}};
  for (const auto& [key, value] : rows) {
    auto answer = t.window("main").invoke(start_page, key, webshell::JsonValue::object());
    // The assertion stops at the first key that does not resolve, and prints that key with the
    // bridge's error.
    ASSERT_EQ(answer.kind, webshell::PageCallAnswer::Kind::Resolved) << key << ": " << answer.error;
    EXPECT_EQ(answer.value, value) << key;
  }
}

}  // namespace

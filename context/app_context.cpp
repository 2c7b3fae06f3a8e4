/*
 * Builds the program's single AppContext from compiled-in constants: the config, the embedded
 * assets, the window icon, the package description and the permission table. Parsing the version
 * and building the permission table are the steps that can fail. Either failure ends the process
 * through fail_fast, so a caller only ever gets back a complete context. A missing icon leaves
 * default_window_icon empty and does not stop the build.
 */
#include "context/app_context.h"

#include "context/default_window_icon.h"
#include "context/permissions.h"
#include "webshell/fail_fast.h"

namespace tavrin {

webshell::AppContext build_app_context(EmbeddedAssetTable assets) {
  webshell::AppContext context;
  context.config.product_name = std::string(PRODUCT_NAME);
  context.config.version = std::string(VERSION_TEXT);
  context.config.identifier = std::string(IDENTIFIER);
  context.config.frontend_folder = "../src";
  context.config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                 "icons/icon.icns", "icons/icon.ico"};

  // The context owns the table from here on; callers reach the assets through this pointer.
  context.assets = std::make_unique<EmbeddedAssetTable>(std::move(assets));
  context.default_window_icon = load_default_window_icon();

  auto version = webshell::SemVer::parse(VERSION_TEXT);
  if (!version) webshell::fail_fast("invalid package version");
  context.package = {std::string(PRODUCT_NAME), *version, "", "Tavrin desktop (light)", "tavrin-desktop"};

  auto permissions = build_permission_table();
  if (!permissions) webshell::fail_fast(permissions.error().message);
  context.permissions = std::move(*permissions);
  return context;
}

}  // namespace tavrin

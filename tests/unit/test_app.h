/*
 * Builds applications on the in-memory backend for tests. test_context fills the identifier,
 * product name and version from the shell's constants. make_test_app registers the given plugins,
 * the asset origin and an optional setup, then builds. TestApp keeps a raw pointer to the backend,
 * whose ownership passes to the app, beside the shared record for looking at windows and calls.
 */
#pragma once
// An application on the in-memory platform, for tests.
#include <memory>
#include <vector>

#include "context/app_context.h"
#include "shell/constants.h"
#include "webshell/app.h"
#include "webshell/testing/memory_backend.h"

namespace tavrin::testing {

struct TestApp {
  webshell::testing::MemoryBackend* backend;
  std::shared_ptr<webshell::testing::MemoryRecord> record;
  webshell::App app;

  webshell::testing::MemoryWindow& window(const std::string& label) { return *record->windows.at(label); }
};

inline webshell::AppContext test_context() {
  webshell::AppContext context;
  context.config.identifier = std::string(IDENTIFIER);
  context.config.product_name = std::string(PRODUCT_NAME);
  context.package.name = std::string(PRODUCT_NAME);
  context.package.version = *webshell::SemVer::parse("2.2.0");
  return context;
}

inline TestApp make_test_app(std::vector<std::unique_ptr<webshell::Plugin>> plugins = {},
                             webshell::SetupFn setup = {}, webshell::AppContext context = test_context()) {
  auto backend = std::make_unique<webshell::testing::MemoryBackend>();
  auto* raw = backend.get();
  webshell::Builder builder;
  for (auto& plugin : plugins) builder.plugin(std::move(plugin));
  builder.asset_origin(std::string(ASSET_SCHEME), std::string(ASSET_HOST));
  if (setup) builder.setup(std::move(setup));
  auto app = builder.build(std::move(context), std::move(backend));
  // A failed build throws rather than returning an error, so a caller gets either a ready app or
  // an exception.
  if (!app) throw std::runtime_error(app.error().message);
  return TestApp{raw, raw->record(), *app};
}

}  // namespace tavrin::testing

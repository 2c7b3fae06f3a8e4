// Costs on the paths every page request and page call takes: the permission check of a
// command and the start page's decompression on each asset request.
#include <benchmark/benchmark.h>

#include "context/app_context.h"
#include "context/embedded_asset_table.h"
#include "shell/constants.h"
#include "webshell/app.h"
#include "webshell/bridge.h"

namespace {

// Built on first use and shared by every benchmark, so building the context (permission table,
// icon decoding) stays outside the timed loops.
const webshell::AppContext& context() {
  static const webshell::AppContext built = tavrin::build_app_context(tavrin::EmbeddedAssetTable::compiled());
  return built;
}

const webshell::AssetOrigin ORIGIN{std::string(tavrin::ASSET_SCHEME), std::string(tavrin::ASSET_HOST)};

// The call is filled in once, outside the loop, so only authorize_page_command is timed. It
// carries the same invoke key that is passed as the expected one, so each case turns on the
// command, the page address and the window label alone.
void check(benchmark::State& state, const char* command, const char* page, const char* window) {
  webshell::PageCall call;
  call.command = command;
  call.page_address = page;
  call.invoke_key = webshell::invoke_key();
  call.webview_label = window;
  call.window_label = window;
  for (auto _ : state) {
    auto decision = webshell::authorize_page_command(context().permissions, ORIGIN, webshell::invoke_key(), call);
    benchmark::DoNotOptimize(decision);
  }
}

void BM_LocalPageAllowed(benchmark::State& s) { check(s, "plugin:app|version", "tavrin://tavrin.localhost/index.html", "main"); }
void BM_ServicePageAllowed(benchmark::State& s) { check(s, "plugin:window|show", "https://tavrinai.com/dashboard?tab=1", "buddy"); }
// "plugin:app|version" is granted only to local pages in the main window, so a service page asking
// for it is refused.
void BM_ServicePageRefused(benchmark::State& s) { check(s, "plugin:app|version", "https://tavrinai.com/dashboard", "main"); }
// The command has no entry in the permission table at all.
void BM_UnknownCommand(benchmark::State& s) { check(s, "plugin:nothing|here", "https://tavrinai.com/", "main"); }

void BM_StartPageRequest(benchmark::State& state) {
  for (auto _ : state) {
    // EmbeddedAssetTable::lookup decompresses the Brotli start page anew on every call and keeps
    // no decoded copy, so this loop measures that decompression on each request.
    auto response = webshell::serve_asset_request(*context().assets, "/index.html");
    benchmark::DoNotOptimize(response);
  }
}

BENCHMARK(BM_LocalPageAllowed);
BENCHMARK(BM_ServicePageAllowed);
BENCHMARK(BM_ServicePageRefused);
BENCHMARK(BM_UnknownCommand);
BENCHMARK(BM_StartPageRequest);

}  // namespace

BENCHMARK_MAIN();

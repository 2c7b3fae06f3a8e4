// The WebView2 host of one window against the stand-in runtime, in this process: what the
// backend forwards (bounds, visibility, focus, navigation, release) reaches the controller
// and web view, the first load waits for the init scripts and goes through the window's
// handler, and release gives every handler back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "test_app.h"
#include "webshell/win32/com_win.h"
#include "webshell/win32/webview2_environment_win.h"
#include "webshell/win32/webview2_host_win.h"
#include "webshell/win32/webview_host.h"
#include "webshell/win32/window_classes_win.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

fs::path here() {
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  return fs::path(exe).parent_path();
}

// Asks the stand-in runtime, whose control window lives on this thread.
Json runtime(Json command) {
  HWND control = FindWindowW(L"WebView2StandIn", (L"webview2-standin-" + std::to_wstring(GetCurrentProcessId())).c_str());
  if (!control) return Json::object();
  fs::path reply = fs::temp_directory_path() / (L"standin-reply-" + std::to_wstring(GetCurrentProcessId()));
  command["reply"] = webshell::win32::to_utf8(reply.wstring());
  std::string text = command.dump();
  COPYDATASTRUCT data{0, DWORD(text.size()), text.data()};
  SendMessageW(control, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
  std::ifstream in(reply);
  std::stringstream content;
  content << in.rdbuf();
  return Json::parse(content.str(), nullptr, false);
}

// The recorded web view of the window with this title.
Json view_of(const std::string& title) {
  const Json state = runtime({{"do", "state"}});
  for (auto& view : state.value("views", Json::array()))
    if (view["parent_title"] == title) return view;
  return Json::object();
}

// Lets the runtime's posted work (the first load) run.
void run_pending_messages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

TEST(WebView2Host, ForwardsWhatTheWindowTellsItAndLoadsThroughTheHandler) {
  SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", (here() / L"standin").c_str());
  auto app = tavrin::testing::make_test_app();
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"WebView2HostTest";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"host test", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                                nullptr, wc.hInstance, nullptr);
  ASSERT_TRUE(window);

  std::vector<std::string> asked;
  webshell::WindowAttributes attrs;
  attrs.label = "main";
  attrs.url = webshell::WebviewUrl::external(*webshell::Url::parse("https://tavrinai.com/start"));
  attrs.init_scripts = {{"window.top_only = 1;", true}, {"window.every_frame = 1;", false}};
  attrs.navigation_handler = [&](const webshell::Url& url) {
    asked.push_back(url.href());
    return url.host() != "blocked.example";
  };
  webshell::WindowCore core(app.app.core(), attrs);
  auto host = webshell::win32::webview2_host_factory()(window, core, attrs);
  ASSERT_TRUE(host) << host.error().describe();
  run_pending_messages();

  const Json view = view_of("host test");
  ASSERT_FALSE(view.empty()) << runtime({{"do", "state"}}).dump(2);
  EXPECT_EQ(asked, std::vector<std::string>{"https://tavrinai.com/start"});
  EXPECT_EQ(view["navigations"][0]["cancelled"], false);
  EXPECT_EQ(view["scripts"][0], "if (window === window.top) {\nwindow.top_only = 1;\n}\n");
  EXPECT_EQ(view["scripts"][1], "window.every_frame = 1;");
  // The first page loads only once the runtime has every script in place.
  EXPECT_EQ(view["navigations"][0]["scripts_ready"], view["scripts"].size());
  EXPECT_EQ(view["handlers"].size(), 5u) << view["handlers"].dump();
  EXPECT_FALSE(view.contains("background"));  // not transparent

  RECT client{0, 0, 640, 480};
  (*host)->set_bounds(client);
  (*host)->set_visible(false);
  (*host)->focus();
  ASSERT_TRUE((*host)->navigate("https://blocked.example/"));
  run_pending_messages();
  const Json after = view_of("host test");
  EXPECT_EQ(after["bounds"], Json::parse("[0, 0, 640, 480]"));
  EXPECT_EQ(after["visible"], false);
  EXPECT_EQ(after["focus_moves"], 1);
  EXPECT_EQ(after["navigations"][1]["cancelled"], true);
  EXPECT_EQ((*host)->url(), "https://tavrinai.com/start");  // the page stayed

  (*host)->release();
  const Json released = view_of("host test");
  EXPECT_EQ(released["closed"], true);
  // Every handler is given back, and the runtime's reference was the last one.
  for (auto& [event, count] : released["handlers"].items()) EXPECT_EQ(count, 0) << event;
  EXPECT_FALSE(released.contains("handlers_kept")) << released["handlers_kept"];
  EXPECT_FALSE((*host)->navigate("https://tavrinai.com/"));
  DestroyWindow(window);
}

// The backend's window tells its web view what the web view cannot see for itself.
TEST(WebView2Host, AWindowCreatedHiddenHidesItsWebViewAndTellsItOfMovesAndScaleChanges) {
  SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", (here() / L"standin").c_str());
  webshell::Builder builder;
  builder.asset_origin("tavrin", "tavrin.localhost");
  auto app = builder.build(tavrin::testing::test_context(),
                           webshell::win32::make_backend(webshell::win32::webview2_host_factory()));
  ASSERT_TRUE(app);
  auto window = webshell::WindowBuilder(*app, "hidden", webshell::WebviewUrl::app("index.html"))
                    .title("hidden host")
                    .visible(false)
                    .build();
  ASSERT_TRUE(window) << window.error().describe();
  run_pending_messages();
  HWND hwnd = FindWindowW(webshell::win32::WINDOW_CLASS, L"hidden host");
  ASSERT_TRUE(hwnd);
  EXPECT_EQ(view_of("hidden host")["visible"], false) << "a page drawn for nobody";

  const int moves = view_of("hidden host").value("parent_moves", 0);
  ASSERT_TRUE(window->set_position({40, 30}));
  const int moved = view_of("hidden host").value("parent_moves", 0);
  EXPECT_GT(moved, moves);
  // A new scale may leave the window where it is.
  RECT place{};
  GetWindowRect(hwnd, &place);
  SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&place));
  EXPECT_GT(view_of("hidden host").value("parent_moves", 0), moved);

  ASSERT_TRUE(window->show());
  EXPECT_EQ(view_of("hidden host")["visible"], true);
  app->core().exit_cleanup();
  DestroyWindow(hwnd);
}

// The runtime's objects belong to the loop thread's apartment, which the loop leaves when
// it ends: by then it has let go of what its web views shared.
TEST(WebView2Host, TheLoopLetsTheEnvironmentGoWhenItEnds) {
  SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", (here() / L"standin").c_str());
  webshell::Builder builder;
  builder.asset_origin("tavrin", "tavrin.localhost");
  builder.setup([](webshell::App& app) -> webshell::Result<void> {
    auto window = webshell::WindowBuilder(app, "main", webshell::WebviewUrl::app("index.html")).title("loop host").build();
    if (!window) return std::unexpected(window.error());
    app.request_exit(0);
    return {};
  });
  auto app = builder.build(tavrin::testing::test_context(),
                           webshell::win32::make_backend(webshell::win32::webview2_host_factory()));
  ASSERT_TRUE(app);
  ASSERT_EQ(app->run(), 0);
  const Json environment = runtime({{"do", "state"}})["environment"];
  EXPECT_EQ(environment.value("released", false), true) << environment.dump();
}

}  // namespace

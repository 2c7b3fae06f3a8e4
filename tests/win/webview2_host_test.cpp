// The WebView2 host of one window against the stand-in runtime, in this process: what the
// backend forwards (bounds, visibility, focus, navigation, release) reaches the controller
// and web view, the first load waits for the init scripts and goes through the window's
// handler, release gives every handler back, and a browser process that dies is made again
// until it dies twice within a minute.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "test_app.h"
#include "webshell/paths.h"
#include "webshell/window_state.h"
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

// The recorded web view of the window with this title: the latest one made for it.
Json view_of(const std::string& title) {
  const Json state = runtime({{"do", "state"}});
  Json found = Json::object();
  for (auto& view : state.value("views", Json::array()))
    if (view["parent_title"] == title) found = view;
  return found;
}

// Lets the runtime's posted work (the first load) run.
void run_pending_messages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Dispatches this thread's messages until `done` holds. False when the loop was asked to end
// meanwhile (the request is left for the loop), or when it takes beyond all reason.
bool pump_until(const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        PostQuitMessage(int(message.wParam));
        return false;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return true;
}

std::string texts_of(HWND dialog) {
  auto text = [](HWND window) {
    wchar_t buffer[1024] = L"";
    GetWindowTextW(window, buffer, 1024);
    return webshell::win32::to_utf8(buffer);
  };
  std::string texts = text(dialog);
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM param) -> BOOL {
        wchar_t buffer[1024] = L"";
        GetWindowTextW(child, buffer, 1024);
        *reinterpret_cast<std::string*>(param) += "\n" + webshell::win32::to_utf8(buffer);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&texts));
  return texts;
}

// On a thread of its own: waits for this process's dialog with the title that mentions the
// WebView2 runtime, keeps its texts and presses its OK button.
class DialogAnswerer {
 public:
  explicit DialogAnswerer(std::wstring title)
      : thread_([this, title] {
          while (!stop_) {
            for (HWND dialog = FindWindowExW(nullptr, nullptr, L"#32770", title.c_str()); dialog;
                 dialog = FindWindowExW(nullptr, dialog, L"#32770", title.c_str())) {
              DWORD owner = 0;
              GetWindowThreadProcessId(dialog, &owner);
              if (owner != GetCurrentProcessId()) continue;
              // Its controls come just after the dialog itself.
              if (std::string texts = texts_of(dialog); texts.find("WebView2") != std::string::npos) {
                texts_ = texts;
                PostMessageW(dialog, WM_COMMAND, IDOK, 0);
                answered_ = true;
                return;
              }
            }
            Sleep(50);
          }
        }) {}
  ~DialogAnswerer() {
    stop_ = true;
    thread_.join();
  }
  bool answered() const { return answered_; }
  // Once answered.
  const std::string& texts() const { return texts_; }

 private:
  std::atomic<bool> stop_ = false;
  std::atomic<bool> answered_ = false;
  std::string texts_;
  std::thread thread_;
};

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
  EXPECT_EQ(view["handlers"].size(), 6u) << view["handlers"].dump();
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

// The runtime's browser process dies: its environment and web views are dropped and made
// again, each window back at its page (the main window's rule here: a service page, else
// its start page), in windows that stay as they were. When it dies again less than a minute
// after the last restart (the clock is the test's), an error names the runtime and the
// program leaves through the exit path with 0.
TEST(WebView2Host, ADeadBrowserProcessIsMadeAgainUntilItDiesAgainWithinAMinute) {
  SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", (here() / L"standin").c_str());
  using namespace std::chrono_literals;
  auto now = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::time_point{} + 1h);
  webshell::AppContext context = tavrin::testing::test_context();
  context.config.identifier = "test.webview2-host." + std::to_string(GetCurrentProcessId());
  const fs::path state_file = *webshell::roaming_data_dir() / context.config.identifier / ".window-state.json";
  DialogAnswerer dialog(L"Tavrin");
  const std::string main_title = "restart main", buddy_title = "restart buddy";
  const Json before = runtime({{"do", "state"}});
  const int environments = before.value("environments", 0);
  // The latest web view of the window lives in the environment and has started loading.
  auto loaded_in = [](const std::string& title, int environment) {
    const Json view = view_of(title);
    return view.value("environment", 0) == environment && !view.value("navigations", Json::array()).empty();
  };
  auto first_load = [](const std::string& title) { return view_of(title)["navigations"][0]; };

  webshell::Builder builder;
  builder.asset_origin("tavrin", "tavrin.localhost");
  builder.plugin(std::make_unique<webshell::WindowStatePlugin>(
      webshell::WindowStateSettings{webshell::WindowStateFlags::ALL, ".window-state.json", {"buddy"}}));
  builder.setup([&](webshell::App& app) -> webshell::Result<void> {
    // A failed step ends the run with a code of its own.
    auto stop = [&](int code) -> webshell::Result<void> {
      app.request_exit(code);
      return {};
    };
    auto main = webshell::WindowBuilder(app, "main", webshell::WebviewUrl::app("index.html"))
                    .title(main_title)
                    .on_web_view_restart([](const std::optional<webshell::Url>& last) {
                      return last && last->host() == "tavrinai.com" ? webshell::WebviewUrl::external(*last)
                                                                     : webshell::WebviewUrl::app("index.html");
                    })
                    .build();
    const auto buddy_page = *webshell::Url::parse("https://tavrinai.com/buddy-float");
    auto buddy = webshell::WindowBuilder(app, "buddy", webshell::WebviewUrl::external(buddy_page))
                     .title(buddy_title)
                     .visible(false)
                     .build();
    if (!main || !buddy) return stop(2);
    const int first = environments + 1;
    if (!pump_until([&] { return loaded_in(main_title, first) && loaded_in(buddy_title, first); })) return stop(3);
    const HWND main_window = FindWindowW(webshell::win32::WINDOW_CLASS, L"restart main");
    const std::size_t scripts = view_of(main_title)["scripts"].size();
    runtime({{"do", "navigation"}, {"view", main_title}, {"uri", "https://tavrinai.com/jobs?page=2"}});
    runtime({{"do", "navigation"}, {"view", buddy_title}, {"uri", "https://tavrinai.com/buddy-float?off=1"}});

    // It dies: nothing is made inside the runtime's event, everything right after it.
    runtime({{"do", "process-failed"}, {"view", main_title}, {"kind", 0}});
    EXPECT_EQ(view_of(main_title)["dead"], true);
    if (!pump_until([&] { return loaded_in(main_title, first + 1) && loaded_in(buddy_title, first + 1); }))
      return stop(4);
    EXPECT_EQ(first_load(main_title)["uri"], "https://tavrinai.com/jobs?page=2");
    EXPECT_EQ(first_load(main_title)["cancelled"], false);
    EXPECT_EQ(first_load(buddy_title)["uri"], "https://tavrinai.com/buddy-float?off=1");
    EXPECT_EQ(main->url(), "https://tavrinai.com/jobs?page=2");
    // The same windows, as they were, with web views set up like the first ones.
    EXPECT_EQ(FindWindowW(webshell::win32::WINDOW_CLASS, L"restart main"), main_window);
    EXPECT_EQ(view_of(main_title)["visible"], true);
    EXPECT_EQ(view_of(buddy_title)["visible"], false);
    EXPECT_EQ(view_of(main_title)["scripts"].size(), scripts);
    EXPECT_EQ(first_load(main_title)["scripts_ready"], scripts);
    Json state = runtime({{"do", "state"}});
    EXPECT_FALSE(state.contains("environment_again")) << "the dead environment was still held";
    for (auto& view : state["views"]) {
      if (view["environment"] != first) continue;
      EXPECT_EQ(view["closed"], true) << view["parent_title"];
      for (auto& [event, count] : view["handlers"].items()) EXPECT_EQ(count, 0) << view["parent_title"] << " " << event;
    }

    // A minute later it may die once more; the main window was on a sign-in page, which
    // its rule does not take back.
    runtime({{"do", "navigation"}, {"view", main_title}, {"uri", "https://accounts.google.com/signin"}});
    *now += 60s;
    runtime({{"do", "process-failed"}, {"view", buddy_title}, {"kind", 0}});
    if (!pump_until([&] { return loaded_in(main_title, first + 2) && loaded_in(buddy_title, first + 2); }))
      return stop(5);
    EXPECT_EQ(first_load(main_title)["uri"], "http://tavrin.localhost/index.html");
    EXPECT_EQ(first_load(buddy_title)["uri"], "https://tavrinai.com/buddy-float?off=1");

    // Less than a minute after that restart: given up.
    *now += 59s;
    runtime({{"do", "process-failed"}, {"view", main_title}, {"kind", 0}});
    if (!pump_until([&] { return dialog.answered(); }) && !dialog.answered()) return stop(6);
    return {};
  });
  auto app = builder.build(std::move(context), webshell::win32::make_backend(webshell::win32::webview2_host_factory(
                                                   [now] { return *now; })));
  ASSERT_TRUE(app);
  EXPECT_EQ(app->run(), 0);
  ASSERT_TRUE(dialog.answered());
  EXPECT_NE(dialog.texts().find("The WebView2 Runtime stopped working"), std::string::npos) << dialog.texts();
  const Json state = runtime({{"do", "state"}});
  EXPECT_EQ(state["environments"], environments + 3) << "no web view is made after the last death";
  EXPECT_TRUE(fs::exists(state_file)) << "the exit path saves the window state";
  for (const wchar_t* title : {L"restart main", L"restart buddy"})
    DestroyWindow(FindWindowW(webshell::win32::WINDOW_CLASS, title));
  std::error_code ignored;
  fs::remove_all(state_file.parent_path(), ignored);
}

}  // namespace

// The real tavrin.exe under Wine, from start to exit, against the stand-in WebView2 runtime
// (tests/win/standin): what the program hands the runtime, and how it answers the runtime's
// events. Each test starts its own client in this test's Wine prefix and ends it.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "webshell/win32/com_win.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::chrono_literals;
using webshell::win32::to_utf8;
using webshell::win32::to_wide;

const std::string MAIN_TITLE = "تافرين";
const std::string COMPANION_TITLE = "Pemo";
const std::string ASSET_PAGE = "http://tavrin.localhost/index.html";
constexpr DWORD FAIL_FAST_STATUS = 0xC0000409;  // STATUS_STACK_BUFFER_OVERRUN

fs::path here() {
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  return fs::path(exe).parent_path();
}

fs::path tavrin_exe() { return here().parent_path().parent_path() / L"src" / L"tavrin.exe"; }

fs::path known_folder(const wchar_t* variable) {
  wchar_t value[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(variable, value, MAX_PATH);
  return n && n < MAX_PATH ? fs::path(value) : fs::path();
}

// Waits for a condition, however loaded the machine: only the deadline is fixed, and it is
// far beyond what a healthy run needs.
bool wait_until(const std::function<bool()>& condition, std::chrono::seconds limit = 90s) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string window_text(HWND window) {
  wchar_t text[1024] = L"";
  GetWindowTextW(window, text, 1024);
  return to_utf8(text);
}

// The top-level windows of a process with the given title.
HWND find_window(DWORD pid, const std::string& title, const wchar_t* class_name = nullptr) {
  struct Search {
    DWORD pid;
    std::string title;
    const wchar_t* class_name;
    HWND found;
  } search{pid, title, class_name, nullptr};
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner != s->pid || window_text(window) != s->title) return TRUE;
        if (s->class_name) {
          wchar_t name[256] = L"";
          GetClassNameW(window, name, 256);
          if (std::wstring(name) != s->class_name) return TRUE;
        }
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::string all_texts(HWND dialog) {
  std::string texts = window_text(dialog);
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM param) -> BOOL {
        *reinterpret_cast<std::string*>(param) += "\n" + window_text(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&texts));
  return texts;
}

// Runs a program (a Unix one through its Z: path) and waits for it.
DWORD run_command(std::wstring command) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return DWORD(-1);
  DWORD code = DWORD(-1);
  if (WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

// The popup menu a process shows, if any.
HWND visible_menu(DWORD pid) {
  for (HWND menu = FindWindowExW(nullptr, nullptr, L"#32768", nullptr); menu;
       menu = FindWindowExW(nullptr, menu, L"#32768", nullptr)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(menu, &owner);
    if (owner == pid && IsWindowVisible(menu)) return menu;
  }
  return nullptr;
}

class TavrinE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder per test: a URL handler a test started may still hold the last one's. Emptied
    // first: under Wine this program has the same process ID in every run, and a run that
    // was killed left its folders behind.
    static int count = 0;
    work_ = fs::temp_directory_path() /
            (L"tavrin-e2e-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++count));
    std::error_code ignored;
    fs::remove_all(work_, ignored);
    fs::create_directories(work_);
    recorded_urls_ = work_ / L"urls.txt";
    // A fresh profile: no window state, no markers, no web view data.
    fs::remove_all(known_folder(L"APPDATA") / L"com.tavrinai.desktop", ignored);
    fs::remove_all(known_folder(L"LOCALAPPDATA") / L"com.tavrinai.desktop", ignored);
    register_url_recorder();
  }
  void TearDown() override {
    for (auto& client : clients_) {
      // A client a test left running must not take the next test's launch as its second one.
      if (WaitForSingleObject(client.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(client.hProcess, 99);
        WaitForSingleObject(client.hProcess, INFINITE);
      }
      CloseHandle(client.hProcess);
      CloseHandle(client.hThread);
    }
    std::error_code ignored;
    fs::remove_all(work_, ignored);
  }

  // Every kind of address the program may hand to the system goes to the recorder.
  void register_url_recorder() {
    std::wstring command = L"\"" + (here() / L"url_recorder.exe").wstring() + L"\" \"%1\"";
    for (const wchar_t* scheme : {L"http", L"https", L"mailto", L"tel"}) {
      std::wstring key = std::wstring(scheme) + L"\\shell\\open\\command";
      HKEY handle = nullptr;
      ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr),
                ERROR_SUCCESS);
      RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                     DWORD((command.size() + 1) * sizeof(wchar_t)));
      RegCloseKey(handle);
    }
    SetEnvironmentVariableW(L"URL_RECORD_FILE", recorded_urls_.c_str());
  }

  // Starts tavrin.exe in the test's folder with the runtime in `runtime` (the stand-in by
  // default, or none); its standard error goes to a file.
  PROCESS_INFORMATION start(const std::vector<std::wstring>& args = {},
                            std::optional<fs::path> runtime = here() / L"standin") {
    fs::path exe = tavrin_exe();
    std::wstring command = L"\"" + exe.wstring() + L"\"";
    for (auto& a : args) command += L" " + a;
    SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", runtime ? runtime->c_str() : nullptr);

    stderr_file_ = work_ / (L"stderr-" + std::to_wstring(clients_.size()) + L".txt");
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE err = CreateFileW(stderr_file_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = err;
    startup.hStdOutput = err;
    PROCESS_INFORMATION process{};
    BOOL started = CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                  work_.c_str(), &startup, &process);
    CloseHandle(err);
    EXPECT_TRUE(started) << "cannot start " << exe.string() << ": " << GetLastError();
    if (started) clients_.push_back(process);
    return process;
  }

  std::string client_stderr() const { return read_file(stderr_file_); }

  // The exit code, once the process has ended.
  std::optional<DWORD> exit_code(const PROCESS_INFORMATION& process, std::chrono::seconds limit = 90s) {
    if (WaitForSingleObject(process.hProcess, DWORD(std::chrono::milliseconds(limit).count())) != WAIT_OBJECT_0)
      return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    return code;
  }

  // A command to the stand-in runtime inside the client, and its reply.
  Json runtime(const PROCESS_INFORMATION& process, Json command) {
    std::wstring title = L"webview2-standin-" + std::to_wstring(process.dwProcessId);
    HWND control = nullptr;
    if (!wait_until([&] { return (control = FindWindowW(L"WebView2StandIn", title.c_str())) != nullptr; })) {
      ADD_FAILURE() << "the stand-in runtime never started; client stderr:\n" << client_stderr();
      return Json::object();
    }
    fs::path reply = work_ / L"reply.json";
    fs::remove(reply);
    command["reply"] = to_utf8(reply.wstring());
    std::string text = command.dump();
    COPYDATASTRUCT data{0, DWORD(text.size()), text.data()};
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(control, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 60000, &result) ||
        !result) {
      ADD_FAILURE() << "the stand-in runtime did not take " << text;
      return Json::object();
    }
    return Json::parse(read_file(reply));
  }

  // The recorded state once both windows have their web view and have started loading.
  Json started_state(const PROCESS_INFORMATION& process) {
    Json state;
    bool ready = wait_until([&] {
      state = runtime(process, {{"do", "state"}});
      if (!state.contains("views") || state["views"].size() < 2) return false;
      for (auto& view : state["views"])
        if (!view.contains("navigations")) return false;
      return true;
    });
    EXPECT_TRUE(ready) << state.dump(2) << "\nclient stderr:\n" << client_stderr();
    return state;
  }

  // The window's web view: the latest one made for it.
  static const Json& view(const Json& state, const std::string& title) {
    static const Json none = Json::object();
    const Json* found = &none;
    for (auto& v : state["views"])
      if (v["parent_title"] == title) found = &v;
    return *found;
  }

  // The recorded state once both windows have a web view in the environment with this
  // number that has started loading.
  Json state_with_web_views_in(const PROCESS_INFORMATION& process, int environment) {
    Json state;
    bool ready = wait_until([&] {
      state = runtime(process, {{"do", "state"}});
      for (const std::string& title : {MAIN_TITLE, COMPANION_TITLE}) {
        const Json& v = view(state, title);
        if (v.value("environment", 0) != environment || !v.contains("navigations")) return false;
      }
      return true;
    });
    EXPECT_TRUE(ready) << state.dump(2) << "\nclient stderr:\n" << client_stderr();
    return state;
  }

  // The invoke key the client gave its pages, as its bridge script carries it.
  static std::string invoke_key(const Json& state) {
    for (auto& script : view(state, MAIN_TITLE)["scripts"]) {
      std::string text = script.get<std::string>();
      auto at = text.find("var KEY = '");
      if (at != std::string::npos) return text.substr(at + 11, text.find('\'', at + 11) - at - 11);
    }
    return {};
  }

  std::vector<std::string> recorded_urls() const {
    std::vector<std::string> lines;
    std::istringstream in(read_file(recorded_urls_));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  fs::path window_state_file() const {
    return known_folder(L"APPDATA") / L"com.tavrinai.desktop" / L".window-state.json";
  }

  // What a logoff does: every top-level window of the process is asked, then told.
  static void end_session(DWORD pid) {
    std::vector<HWND> windows;
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
          reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    for (HWND window : windows) {
      DWORD owner = 0;
      GetWindowThreadProcessId(window, &owner);
      if (owner != pid) continue;
      DWORD_PTR ignored = 0;
      SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000, &ignored);
      SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000, &ignored);
    }
  }

  fs::path work_;
  fs::path recorded_urls_;
  fs::path stderr_file_;
  std::vector<PROCESS_INFORMATION> clients_;
};

// The program file: a GUI program, stripped, with no compiler runtime DLL beside it, the
// usual 1 MiB stack for its main thread, and its icon group, manifest and version block.
TEST(TavrinExe, IsAStrippedStaticGuiProgramWithItsResources) {
  HMODULE image =
      LoadLibraryExW(tavrin_exe().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_TRUE(image) << GetLastError();
  EXPECT_TRUE(FindResourceW(image, MAKEINTRESOURCEW(32512), RT_GROUP_ICON));
  EXPECT_TRUE(FindResourceW(image, MAKEINTRESOURCEW(1), RT_MANIFEST));
  EXPECT_TRUE(FindResourceW(image, MAKEINTRESOURCEW(1), RT_VERSION));
  FreeLibrary(image);

  std::string file = read_file(tavrin_exe());
  ASSERT_GT(file.size(), sizeof(IMAGE_DOS_HEADER));
  auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(file.data());
  auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(file.data() + dos->e_lfanew);
  EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
  EXPECT_EQ(nt->FileHeader.PointerToSymbolTable, 0u);  // stripped
  EXPECT_EQ(nt->OptionalHeader.SizeOfStackReserve, 1u << 20);  // the main thread's 1 MiB
  for (const char* runtime_dll : {"libstdc++", "libgcc_s", "libwinpthread"})
    EXPECT_EQ(file.find(runtime_dll), std::string::npos) << runtime_dll;
}

TEST_F(TavrinE2E, BothWebViewsAreCreatedInOneEnvironmentWithTheShellsSettings) {
  auto client = start();
  Json state = started_state(client);

  const Json& environment = state["environment"];
  EXPECT_EQ(environment["runtime_type"], 1);  // the folder named by the variable
  EXPECT_EQ(environment["check_running_instance"], true);
  EXPECT_EQ(environment["browser_arguments"],
            "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --autoplay-policy=no-user-gesture-required");
  EXPECT_EQ(environment["target_version"], "86.0.616.0");
  EXPECT_EQ(environment["language"], "");
  EXPECT_EQ(environment["single_sign_on"], false);
  // The local application-data folder under the identifier, made before the runtime saw it.
  EXPECT_EQ(fs::path(to_wide(environment["user_data_folder"].get<std::string>())),
            known_folder(L"LOCALAPPDATA") / L"com.tavrinai.desktop");
  EXPECT_EQ(environment["data_folder_exists"], true);
  EXPECT_FALSE(state.contains("environment_again"));

  const Json expected_settings = {
      {"AreDevToolsEnabled", false},       {"AreDefaultContextMenusEnabled", true},
      {"IsStatusBarEnabled", false},       {"IsZoomControlEnabled", false},
      {"IsPinchZoomEnabled", false},       {"IsSwipeNavigationEnabled", false},
      {"IsGeneralAutofillEnabled", true},  {"IsScriptEnabled", true},
      {"IsNonClientRegionSupportEnabled", true},
  };
  for (const std::string& title : {MAIN_TITLE, COMPANION_TITLE}) {
    const Json& v = view(state, title);
    ASSERT_FALSE(v.empty()) << title << " has no web view: " << state.dump(2);
    EXPECT_EQ(v["settings"], expected_settings) << title;  // nothing else, no user agent
    EXPECT_EQ(v["filters"], Json::parse(R"([{"uri": "http://tavrin.localhost/*", "context": 0}])")) << title;
    EXPECT_FALSE(v.contains("frame_navigation_handlers")) << title;
  }

  // Both windows are up, the companion click-through and on top, without a taskbar button.
  HWND main_window = find_window(client.dwProcessId, MAIN_TITLE);
  HWND companion_window = find_window(client.dwProcessId, COMPANION_TITLE);
  ASSERT_TRUE(main_window && companion_window);
  EXPECT_TRUE(IsWindowVisible(main_window));
  EXPECT_TRUE(IsWindowVisible(companion_window));
  LONG_PTR extended = GetWindowLongPtrW(companion_window, GWL_EXSTYLE);
  for (LONG_PTR style :
       std::initializer_list<LONG_PTR>{WS_EX_LAYERED, WS_EX_TRANSPARENT, WS_EX_TOPMOST, WS_EX_TOOLWINDOW})
    EXPECT_TRUE(extended & style) << std::hex << style;
  // Each web view fills its window's client area.
  for (HWND window : {main_window, companion_window}) {
    RECT client_area{};
    EXPECT_TRUE(wait_until([&] {
      GetClientRect(window, &client_area);
      Json bounds = view(runtime(client, {{"do", "state"}}), window_text(window))["bounds"];
      return bounds == Json{client_area.left, client_area.top, client_area.right, client_area.bottom};
    })) << window_text(window);
  }

  // A moved window tells its web view, which places the runtime's own popups by it.
  const int moves = view(runtime(client, {{"do", "state"}}), MAIN_TITLE).value("parent_moves", 0);
  const RECT outer = [&] {
    RECT r{};
    GetWindowRect(main_window, &r);
    return r;
  }();
  SetWindowPos(main_window, nullptr, outer.left + 40, outer.top + 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_TRUE(wait_until([&] {
    return view(runtime(client, {{"do", "state"}}), MAIN_TITLE).value("parent_moves", 0) > moves;
  })) << "the web view never heard of the move";

  const Json& main = view(state, MAIN_TITLE);
  const Json& companion = view(state, COMPANION_TITLE);
  // The first load goes through the window's handler and is served from the asset store.
  const Json& first = main["navigations"][0];
  EXPECT_EQ(first["uri"], ASSET_PAGE);
  EXPECT_EQ(first["cancelled"], false);
  EXPECT_EQ(first["document"]["status"], 200);
  EXPECT_EQ(first["document"]["headers"], "Content-Type: text/html");
  EXPECT_NE(first["document"]["body"].get<std::string>().find("<title>تافرين</title>"), std::string::npos);
  EXPECT_EQ(companion["navigations"][0]["uri"], "https://tavrinai.com/buddy-float");
  EXPECT_EQ(companion["navigations"][0]["cancelled"], false);
  // Neither first page loads before the runtime has its scripts in place (the companion's
  // page needs the bridge at once).
  EXPECT_EQ(first["scripts_ready"], main["scripts"].size());
  EXPECT_EQ(companion["navigations"][0]["scripts_ready"], companion["scripts"].size());

  // Only the companion is transparent.
  EXPECT_EQ(companion["background"], Json::parse("[0, 0, 0, 0]"));
  EXPECT_FALSE(main.contains("background"));
  EXPECT_EQ(companion["visible"], true);
  // The companion's drops are the shell's: its web view takes none from outside. The main
  // window's are left to its web view and page.
  EXPECT_EQ(companion.value("AllowExternalDrop", true), false);
  EXPECT_FALSE(main.contains("AllowExternalDrop"));

  // The page script is in the main window only, and for its top document only; the
  // opener's script runs in every frame of both.
  auto scripts_with = [](const Json& v, const std::string& needle) {
    std::vector<std::string> found;
    for (auto& s : v["scripts"])
      if (s.get<std::string>().find(needle) != std::string::npos) found.push_back(s);
    return found;
  };
  auto page_script = scripts_with(main, "kx-desktop-css");
  ASSERT_EQ(page_script.size(), 1u);
  EXPECT_TRUE(page_script[0].starts_with("if (window === window.top) {"));
  EXPECT_TRUE(scripts_with(companion, "kx-desktop-css").empty());
  for (const Json* v : {&main, &companion}) {
    auto opener = scripts_with(*v, "plugin:opener|open_url");
    ASSERT_EQ(opener.size(), 1u);
    EXPECT_FALSE(opener[0].starts_with("if (window === window.top)"));
    auto bridge = scripts_with(*v, "__webshell_invoke");
    ASSERT_FALSE(bridge.empty());
    EXPECT_TRUE(bridge.back().starts_with("if (window === window.top) {"));
  }
}

TEST_F(TavrinE2E, AssetOriginAnswersEveryPathWithTheStartPage) {
  auto client = start();
  Json state = started_state(client);
  std::string start_page = view(state, MAIN_TITLE)["navigations"][0]["document"]["body"];
  ASSERT_FALSE(start_page.empty());
  for (const char* uri : {"http://tavrin.localhost/index.html", "http://tavrin.localhost/",
                          "http://tavrin.localhost/junk/path/", "http://tavrin.localhost/login?x=1"}) {
    Json reply = runtime(client, {{"do", "resource"}, {"view", MAIN_TITLE}, {"uri", uri}});
    EXPECT_EQ(reply["response"]["status"], 200) << uri;
    EXPECT_EQ(reply["response"]["headers"], "Content-Type: text/html") << uri;
    EXPECT_EQ(reply["response"]["body"], start_page) << uri;
    EXPECT_EQ(reply["response"]["stream_references"], 0) << uri;  // handed over, not kept
  }
  // Another origin is not ours to answer.
  Json other = runtime(client, {{"do", "resource"}, {"view", MAIN_TITLE}, {"uri", "https://tavrinai.com/index.html"}});
  EXPECT_TRUE(other["response"].is_null());
}

TEST_F(TavrinE2E, NavigationsGoThroughTheWindowsPolicy) {
  auto client = start();
  started_state(client);
  struct Case {
    const char* view;
    const char* uri;
    bool cancelled;
  };
  const Case cases[] = {
      {"main", "https://tavrinai.com/login", false},
      {"main", "https://accounts.google.com/signin", false},
      {"main", "https://example.com/outside?a=1&b=%D8%B4", true},
      {"main", "mailto:help@example.com", true},
      // a blob page is let in only when the service made it; another site's goes nowhere
      {"main", "blob:https://tavrinai.com/5f1e", false},
      {"main", "blob:https://example.com/5f1e", true},
      {"main", "blob:null/5f1e", true},
      {"buddy", "https://tavrinai.com/buddy-float?off=1", false},
      {"buddy", "https://tavrinai.com/login", true},
      {"buddy", "blob:https://example.com/5f1e", true},
  };
  for (const auto& c : cases) {
    const std::string& title = std::string(c.view) == "main" ? MAIN_TITLE : COMPANION_TITLE;
    Json reply = runtime(client, {{"do", "navigation"}, {"view", title}, {"uri", c.uri}});
    EXPECT_EQ(reply["cancel"], c.cancelled) << c.view << " " << c.uri;
  }
  // The two outside addresses were handed to the system, exactly as written. Two handler
  // processes record them, and either may finish first.
  ASSERT_TRUE(wait_until([&] { return recorded_urls().size() >= 2; })) << client_stderr();
  std::vector<std::string> handed = recorded_urls();
  std::ranges::sort(handed);
  EXPECT_EQ(handed, (std::vector<std::string>{"https://example.com/outside?a=1&b=%D8%B4", "mailto:help@example.com"}));
}

// A page's new window, after a click: its page goes into a web view of the client's own,
// in a plain window; outside the service it goes to the browser instead, and without a
// click nowhere.
TEST_F(TavrinE2E, NewWindowsOpenAsPlainWindowsOfTheClient) {
  auto client = start();
  Json started = started_state(client);
  const Json expected_settings = view(started, MAIN_TITLE)["settings"];
  // Fires a request for a page of that title and waits until the runtime has acted on it;
  // its record.
  auto request = [&](const std::string& from, const std::string& uri, const std::string& title, bool user = true) {
    Json reply =
        runtime(client, {{"do", "new-window"}, {"view", from}, {"uri", uri}, {"title", title}, {"user", user}});
    std::size_t index = reply.value("request", std::size_t(0));
    Json record;
    EXPECT_TRUE(wait_until([&] {
      record = runtime(client, {{"do", "state"}})["new_windows"][index];
      return record.contains("done");
    })) << uri << ": " << record.dump() << "\nclient stderr:\n" << client_stderr();
    return record;
  };

  std::vector<int> opened;
  std::vector<std::string> titles;
  for (const char* uri : {"blob:https://tavrinai.com/5f1e", "data:text/html,<p>1</p>", "about:blank",
                          "https://tavrinai.com/print?id=7"}) {
    for (const std::string& from : {MAIN_TITLE, COMPANION_TITLE}) {
      if (from == COMPANION_TITLE && std::string(uri).starts_with("https:")) {
        // The companion shows only its own page: another page of the service goes to the main
        // window, and no window opens.
        Json record = request(from, uri, "");
        EXPECT_EQ(record["handled"], true) << uri;
        EXPECT_EQ(record["done"], "nothing") << uri;
        EXPECT_TRUE(wait_until([&] {
          Json navigations = view(runtime(client, {{"do", "state"}}), MAIN_TITLE)["navigations"];
          return !navigations.empty() && navigations.back()["uri"] == uri;
        })) << "the main window never loaded " << uri;
        continue;
      }
      titles.push_back("صفحة " + std::to_string(titles.size() + 1));
      Json record = request(from, uri, titles.back());
      // Not marked handled: the page gets the window, whose web view the client made.
      EXPECT_EQ(record["handled"], false) << from << " " << uri;
      EXPECT_EQ(record["done"], "loaded") << from << " " << uri;
      ASSERT_TRUE(record.contains("window")) << from << " " << uri;
      opened.push_back(record["window"]);
      const Json v = runtime(client, {{"do", "state"}})["views"][opened.back()];
      EXPECT_EQ(v["settings"], expected_settings) << uri;  // the shell's settings
      EXPECT_FALSE(v.contains("scripts")) << uri;          // no page script, no bridge
      EXPECT_EQ(v["handlers"].value("WebMessageReceived", 0), 0) << uri;
      EXPECT_EQ(v["navigations"][0]["uri"], uri);
      EXPECT_EQ(v["navigations"][0]["cancelled"], false);
    }
  }
  // Each in a window of its own, shown, with a frame and its close button, and its page's title.
  std::vector<HWND> windows;
  for (const std::string& title : titles) {
    HWND window = find_window(client.dwProcessId, title, L"webshell.window");
    ASSERT_TRUE(window) << title;
    EXPECT_TRUE(IsWindowVisible(window)) << title;
    EXPECT_TRUE(GetWindowLongPtrW(window, GWL_STYLE) & WS_SYSMENU) << title;
    windows.push_back(window);
  }

  // Outside the service: the browser, and no window.
  const std::size_t views = runtime(client, {{"do", "state"}})["views"].size();
  Json outside = request(MAIN_TITLE, "https://example.org/report?a=1", "outside");
  EXPECT_EQ(outside["handled"], true);
  EXPECT_EQ(outside["done"], "nothing");
  ASSERT_TRUE(wait_until([&] { return recorded_urls().size() == 1; })) << client_stderr();
  EXPECT_EQ(recorded_urls().front(), "https://example.org/report?a=1");
  // Without a click of the user's: nothing at all.
  Json ungestured = request(MAIN_TITLE, "blob:https://tavrinai.com/6", "no click", /*user=*/false);
  EXPECT_EQ(ungestured["handled"], true);
  EXPECT_EQ(ungestured["done"], "nothing");
  EXPECT_EQ(runtime(client, {{"do", "state"}})["views"].size(), views);

  // A new window's own navigations: the main window's rule, and they stay in it.
  const std::size_t main_navigations = view(runtime(client, {{"do", "state"}}), MAIN_TITLE)["navigations"].size();
  const int first = opened.front();
  EXPECT_EQ(runtime(client, {{"do", "navigation"}, {"index", first}, {"uri", "https://tavrinai.com/jobs"},
                             {"title", "وظائف"}})["cancel"],
            false);
  EXPECT_EQ(window_text(windows.front()), "وظائف");
  EXPECT_EQ(runtime(client, {{"do", "navigation"}, {"index", first}, {"uri", "https://example.org/x"}})["cancel"],
            true);
  ASSERT_TRUE(wait_until([&] { return recorded_urls().size() == 2; })) << client_stderr();
  EXPECT_EQ(recorded_urls().back(), "https://example.org/x");
  Json state = runtime(client, {{"do", "state"}});
  EXPECT_EQ(view(state, MAIN_TITLE)["navigations"].size(), main_navigations);

  // Its close button closes it and its web view; the session's end takes the rest, and only
  // the main window's state is kept.
  auto closed_views = [&] {
    Json all = runtime(client, {{"do", "state"}})["views"];
    return std::ranges::count_if(all, [](const Json& v) { return v.value("closed", false); });
  };
  const auto closed_before = closed_views();
  SendMessageW(windows.front(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(windows.front()));
  EXPECT_EQ(closed_views(), closed_before + 1);
  end_session(client.dwProcessId);
  ASSERT_EQ(exit_code(client), std::optional<DWORD>(0)) << client_stderr();
  Json saved = Json::parse(read_file(window_state_file()), nullptr, false);
  EXPECT_EQ(saved.size(), 1u) << saved.dump();
  EXPECT_TRUE(saved.contains("main")) << saved.dump();
}

TEST_F(TavrinE2E, PageCallsAreAnsweredByOriginAndKey) {
  auto client = start();
  Json state = started_state(client);
  std::string key = invoke_key(state);
  ASSERT_FALSE(key.empty());
  // What the client posted back, each message parsed.
  auto call = [&](const std::string& source, const std::string& id, const std::string& command,
                  const std::string& with_key) {
    Json message = {{"command", command}, {"args", Json::object()}, {"key", with_key}};
    Json posted = runtime(client, {{"do", "message"},
                                   {"view", MAIN_TITLE},
                                   {"source", source},
                                   {"text", id + ":" + message.dump()}})["posted"];
    Json parsed = Json::array();
    for (auto& text : posted) parsed.push_back(Json::parse(text.get<std::string>()));
    return parsed;
  };
  EXPECT_EQ(call(ASSET_PAGE, "1", "plugin:app|version", key),
            Json::parse(R"([{"id": 1, "answer": {"ok": true, "value": "2.2.0"}}])"));
  EXPECT_EQ(call("https://tavrinai.com/login", "2", "plugin:app|version", key),
            Json::parse(R"([{"id": 2, "answer": {"ok": false, "error": "Command plugin:app|version not allowed by ACL"}}])"));
  // The five window commands are open to the service's pages.
  EXPECT_EQ(call("https://tavrinai.com/login", "3", "plugin:window|show", key),
            Json::parse(R"([{"id": 3, "answer": {"ok": true, "value": null}}])"));
  // Granted, but a command the window facility does not know here.
  EXPECT_EQ(call(ASSET_PAGE, "6", "plugin:window|title", key),
            Json::parse(R"([{"id": 6, "answer": {"ok": false, "error": "Command title not found"}}])"));
  // The asset host on another port is some other program's server, not the asset origin.
  EXPECT_EQ(call("http://tavrin.localhost:8080/index.html", "5", "plugin:app|version", key),
            Json::parse(R"([{"id": 5, "answer": {"ok": false, "error": "Command plugin:app|version not allowed by ACL"}}])"));
  // A foreign key: no answer at all.
  EXPECT_EQ(call(ASSET_PAGE, "4", "plugin:app|version", "not-the-key"), Json::array());
  // A lone surrogate in the arguments, as a page's JSON writes one: refused, not left unanswered.
  Json posted = runtime(client, {{"do", "message"},
                                 {"view", MAIN_TITLE},
                                 {"source", "https://tavrinai.com/login"},
                                 {"text", R"(6:{"command":"plugin:window|show","args":{"label":"\ud800"},"key":")" +
                                              key + R"("})"}})["posted"];
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(Json::parse(posted[0].get<std::string>()),
            Json::parse(R"({"id": 6, "answer": {"ok": false, "error":
                "page call refused: the message holds a lone surrogate, which is not Unicode text"}})"));
  // Not a call: no id, or not text.
  EXPECT_EQ(call(ASSET_PAGE, "", "plugin:app|version", key), Json::array());
  Json as_json = runtime(client, {{"do", "message"}, {"view", MAIN_TITLE}, {"source", ASSET_PAGE}, {"json", "{}"}});
  EXPECT_EQ(as_json["posted"], Json::array());

  // A page that guesses again and again: nothing is answered, and standard error tells the
  // first of each kind and counts the rest, at most once a minute.
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(call(ASSET_PAGE, std::to_string(10 + i), "plugin:app|version", i % 2 ? "guess" : std::string(64, '0')),
              Json::array());
    Json keyless = runtime(client, {{"do", "message"},
                                    {"view", MAIN_TITLE},
                                    {"source", ASSET_PAGE},
                                    {"text", std::to_string(10 + i) + R"(:{"command":"plugin:app|version"})"}});
    EXPECT_EQ(keyless["posted"], Json::array());
  }
  const std::string said = client_stderr();
  std::size_t lines = 0;
  std::istringstream in(said);
  for (std::string line; std::getline(in, line);)
    if (line.find("invoke key") != std::string::npos || line.find("page call") != std::string::npos) ++lines;
  EXPECT_LE(lines, 3u) << said;
}

TEST_F(TavrinE2E, ADeadRendererReloadsAndADeadBrowserProcessIsMadeAgainWithTheSameWindowsAndPages) {
  auto client = start();
  started_state(client);
  runtime(client, {{"do", "process-failed"}, {"view", COMPANION_TITLE}, {"kind", 1}});  // renderer exited
  Json state = runtime(client, {{"do", "state"}});
  EXPECT_EQ(view(state, COMPANION_TITLE)["reloads"], 1);
  EXPECT_FALSE(view(state, MAIN_TITLE).contains("reloads"));

  // On a service page, the assistant switched off, the main window closed to the tray.
  runtime(client, {{"do", "navigation"}, {"view", MAIN_TITLE}, {"uri", "https://tavrinai.com/jobs?page=2"}});
  runtime(client, {{"do", "navigation"}, {"view", COMPANION_TITLE}, {"uri", "https://tavrinai.com/buddy-float?off=1"}});
  HWND main_window = find_window(client.dwProcessId, MAIN_TITLE);
  HWND companion_window = find_window(client.dwProcessId, COMPANION_TITLE);
  ASSERT_TRUE(main_window && companion_window);
  PostMessageW(main_window, WM_CLOSE, 0, 0);
  ASSERT_TRUE(wait_until([&] { return !IsWindowVisible(main_window); }));

  runtime(client, {{"do", "process-failed"}, {"view", MAIN_TITLE}, {"kind", 0}});  // browser exited
  state = state_with_web_views_in(client, 2);
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(state["environments"], 2);
  const Json& main = view(state, MAIN_TITLE);
  const Json& companion = view(state, COMPANION_TITLE);
  EXPECT_EQ(main["navigations"][0]["uri"], "https://tavrinai.com/jobs?page=2");
  EXPECT_EQ(main["navigations"][0]["cancelled"], false);
  EXPECT_EQ(companion["navigations"][0]["uri"], "https://tavrinai.com/buddy-float?off=1");
  EXPECT_EQ(companion["navigations"][0]["cancelled"], false);
  // The same windows, as they were: the main window in the tray, the companion up and
  // transparent, each with its scripts again.
  EXPECT_EQ(find_window(client.dwProcessId, MAIN_TITLE), main_window);
  EXPECT_FALSE(IsWindowVisible(main_window));
  EXPECT_EQ(main["visible"], false);
  EXPECT_TRUE(IsWindowVisible(companion_window));
  EXPECT_EQ(companion["visible"], true);
  EXPECT_EQ(companion["background"], Json::parse("[0, 0, 0, 0]"));
  EXPECT_EQ(main["navigations"][0]["scripts_ready"], main["scripts"].size());
  EXPECT_EQ(WaitForSingleObject(client.hProcess, 0), DWORD(WAIT_TIMEOUT)) << client_stderr();

  // And it ends as ever.
  end_session(client.dwProcessId);
  ASSERT_EQ(exit_code(client), std::optional<DWORD>(0)) << client_stderr();
  Json saved = Json::parse(read_file(window_state_file()), nullptr, false);
  EXPECT_EQ(saved["main"]["visible"], false) << saved.dump();
}

TEST_F(TavrinE2E, ABrowserProcessThatDiesWhileTheWindowsAreMadeIsMadeAgainForBoth) {
  // It dies while the companion's web view is made, the main window's being ready.
  SetEnvironmentVariableW(L"WEBVIEW2_STANDIN_BROWSER_EXITS_AT_VIEW", L"2");
  auto client = start();
  SetEnvironmentVariableW(L"WEBVIEW2_STANDIN_BROWSER_EXITS_AT_VIEW", nullptr);
  Json state = state_with_web_views_in(client, 2);
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(state["environments"], 2);
  EXPECT_EQ(state["views"].size(), 4u) << state.dump(2);  // two in each environment
  EXPECT_EQ(view(state, MAIN_TITLE)["navigations"][0]["uri"], ASSET_PAGE);
  EXPECT_EQ(view(state, COMPANION_TITLE)["navigations"][0]["uri"], "https://tavrinai.com/buddy-float");
  EXPECT_EQ(WaitForSingleObject(client.hProcess, 0), DWORD(WAIT_TIMEOUT)) << client_stderr();
  EXPECT_EQ(client_stderr().find("Failed to setup app"), std::string::npos) << client_stderr();
  // The setup step went on to its end: the tray icon, its last step, is there.
  EXPECT_TRUE(wait_until([&] { return find_window(client.dwProcessId, "", L"webshell.tray") != nullptr; }));
}

TEST_F(TavrinE2E, AHiddenStartKeepsTheMainWindowAndItsPageOutOfSightUntilItIsShown) {
  // The last run ended with the main window maximised, closed to the tray.
  fs::create_directories(window_state_file().parent_path());
  std::ofstream(window_state_file()) << R"({"main": {"width": 1000, "height": 700, "x": 120, "y": 90,
      "prev_x": 120, "prev_y": 90, "maximized": true, "visible": false, "decorated": true, "fullscreen": false}})";
  auto client = start({L"--hidden"});
  Json state = started_state(client);
  HWND main_window = find_window(client.dwProcessId, MAIN_TITLE);
  ASSERT_TRUE(main_window);
  EXPECT_FALSE(IsWindowVisible(main_window));
  EXPECT_EQ(view(state, MAIN_TITLE)["visible"], false) << "a page drawn for nobody";
  EXPECT_EQ(view(state, COMPANION_TITLE)["visible"], true);

  // A second launch brings it up, maximised as it was, and its page with it.
  auto second = start();
  ASSERT_EQ(exit_code(second), std::optional<DWORD>(0));
  EXPECT_TRUE(wait_until([&] { return IsWindowVisible(main_window) && IsZoomed(main_window); }));
  EXPECT_TRUE(wait_until([&] { return view(runtime(client, {{"do", "state"}}), MAIN_TITLE)["visible"] == true; }));
}

TEST_F(TavrinE2E, TheRuntimeFindsWhatItNeedsInItsOwnFolder) {
  auto client = start({}, here() / L"standin_dependent");
  Json state = started_state(client);
  EXPECT_EQ(state["views"].size(), 2u) << client_stderr();
}

TEST_F(TavrinE2E, NothingOfTheRuntimeIsLoadedFromTheCurrentFolder) {
  // The runtime's DLL without the one it needs, which only the program's current folder holds.
  const fs::path runtime = work_ / L"runtime";
  const fs::path built = here() / L"standin_dependent" / L"EBWebView" / L"x64";
  fs::create_directories(runtime / L"EBWebView" / L"x64");
  fs::copy_file(built / L"EmbeddedBrowserWebView.dll", runtime / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll");
  fs::copy_file(built / L"standin_dependency.dll", work_ / L"standin_dependency.dll");
  auto client = start({}, runtime);
  auto code = exit_code(client);
  ASSERT_TRUE(code) << "it started with a DLL from its current folder; stderr:\n" << client_stderr();
  EXPECT_EQ(*code, FAIL_FAST_STATUS);
  EXPECT_NE(client_stderr().find("Failed to setup app: cannot load the WebView2 Runtime"), std::string::npos)
      << client_stderr();
}

// The tray host (trayer, at the top left of the virtual screen) shows the client's icon.
TEST_F(TavrinE2E, QuitFromTheTrayMenuEndsWithZeroAndSavesTheWindowState) {
  auto client = start();
  started_state(client);
  HWND menu = nullptr;
  // The icon comes last in the setup step: click until its menu opens, each click given long
  // enough that a slow menu is not clicked away by the next one.
  ASSERT_TRUE(wait_until([&] {
    run_command(L"Z:\\usr\\bin\\xdotool search --onlyvisible --class trayer mousemove --window %1 12 16 click 3");
    return wait_until([&] { return (menu = visible_menu(client.dwProcessId)) != nullptr; }, 15s);
  })) << client_stderr();
  // From no selection, Up wraps round to the last item: quit.
  PostMessageW(menu, WM_KEYDOWN, VK_UP, 0);
  PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
  auto code = exit_code(client);
  ASSERT_TRUE(code) << "still running; stderr:\n" << client_stderr();
  EXPECT_EQ(*code, 0u);
  Json saved = Json::parse(read_file(window_state_file()), nullptr, false);
  EXPECT_EQ(saved["main"]["visible"], true) << saved.dump();
  EXPECT_FALSE(saved.contains("buddy"));
}

TEST_F(TavrinE2E, SessionEndEndsWithZeroAndSavesTheWindowState) {
  auto client = start();
  started_state(client);
  end_session(client.dwProcessId);
  auto code = exit_code(client);
  ASSERT_TRUE(code) << "still running; stderr:\n" << client_stderr();
  EXPECT_EQ(*code, 0u);
  Json saved = Json::parse(read_file(window_state_file()), nullptr, false);
  EXPECT_TRUE(saved.contains("main")) << saved.dump();
  EXPECT_FALSE(saved.contains("buddy"));
}

TEST_F(TavrinE2E, ASecondLaunchHandsOverAndEndsWithZero) {
  auto first = start();
  started_state(first);
  auto second = start({L"--hidden"});
  auto code = exit_code(second);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 0u);
  EXPECT_EQ(WaitForSingleObject(first.hProcess, 0), DWORD(WAIT_TIMEOUT));  // the first runs on
  // The later launch made no web view of its own.
  EXPECT_EQ(runtime(first, {{"do", "state"}})["views"].size(), 2u);
}

TEST_F(TavrinE2E, WithoutARuntimeTheDialogShowsAndTheProgramFailsFast) {
  auto client = start({}, /*runtime=*/std::nullopt);
  HWND dialog = nullptr;
  ASSERT_TRUE(wait_until([&] { return (dialog = find_window(client.dwProcessId, "Tavrin", L"#32770")) != nullptr; }))
      << client_stderr();
  // Its controls come just after the dialog itself.
  EXPECT_TRUE(wait_until([&] {
    return all_texts(dialog).find("Could not find the WebView2 Runtime.") != std::string::npos;
  })) << all_texts(dialog);
  // The window it was for never shows (after the exit no window of the process would).
  HWND main_window = find_window(client.dwProcessId, MAIN_TITLE);
  EXPECT_FALSE(main_window && IsWindowVisible(main_window));
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  auto code = exit_code(client);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, FAIL_FAST_STATUS);
  EXPECT_NE(client_stderr().find("Failed to setup app: could not find the WebView2 Runtime"), std::string::npos)
      << client_stderr();
}

}  // namespace

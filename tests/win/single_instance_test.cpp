// Two real processes meeting through the mutex and the message window. The later launch
// is this test program started again, running only the LaterLaunch case, which claims the
// instance and must not come back.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "single_instance_test_app.h"
#include "webshell/app.h"
#include "webshell/single_instance.h"
#include "webshell/testing/memory_backend.h"

namespace {

namespace fs = std::filesystem;
using single_instance_test::build_app;
using single_instance_test::claim_started;
using single_instance_test::Received;
using namespace std::chrono_literals;
using namespace std::string_literals;

// The later launch learns its identifier only from this variable. Its presence is also what lets
// the LaterLaunch case run instead of skipping. spawn_later_launch sets it just around
// CreateProcessW, so the child inherits it.
constexpr const wchar_t* CHILD_ID_VAR = L"SINGLE_INSTANCE_TEST_IDENTIFIER";
// Exit code of a later launch whose build_app returned an app, which means it became the first
// instance itself; one more means build_app returned null. The hand-over cases expect 0 instead,
// so this value tells the outcomes apart.
constexpr DWORD CHILD_RETURNED = 3;


// Reinterprets the wide characters as char16_t, which matches because wchar_t is 16 bits on
// Windows, then converts through webshell::utf16_to_utf8_lossy.
std::string utf8(const std::wstring& text) {
  return webshell::utf16_to_utf8_lossy(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

// The first call only measures: with a null buffer it returns the length in UTF-16 units. The
// second call fills a string of exactly that size. An empty input gives n of 0 and an empty
// result.
std::wstring wide(const std::string& text) {
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring out(std::size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
  return out;
}

// GetEnvironmentVariableW returns 0 when the variable is absent, and the needed size (256 or more)
// when the value does not fit; both cases skip. In an ordinary run of the whole suite this case is
// therefore skipped.
TEST(SingleInstanceLaterLaunch, ClaimsAndEnds) {
  wchar_t id[256];
  DWORD n = GetEnvironmentVariableW(CHILD_ID_VAR, id, 256);
  if (n == 0 || n >= 256) GTEST_SKIP() << "only run as a spawned later launch";
  // Records when the claim began, so the parent can read it back through claim_started on the work
  // folder and measure the wait.
  single_instance_test::note_claim_start();
  auto app = build_app(utf8(std::wstring(id, n)), nullptr);
  // std::_Exit ends the process at once, without destructors or atexit handlers. Neither the app
  // nor the test framework tears down, so the exit code alone reports whether build_app returned.
  std::_Exit(app ? int(CHILD_RETURNED) : int(CHILD_RETURNED) + 1);
}

// Each test gets a fresh identifier and a scratch working folder. The identifier names the mutex,
// the message window class and the window title that build_app creates.
class SingleInstanceWin : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    // The process id plus a per-process counter keeps names distinct between tests of one run and
    // between runs at the same time, so no test meets another's mutex or window.
    identifier_ = "test.single-instance." + std::to_string(GetCurrentProcessId()) + "." + std::to_string(++counter);
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The folder name holds spaces and a non-ASCII letter, so the working directory handed over
    // must survive quoting and the UTF-16 to UTF-8 conversion intact.
    work_ = fs::path(temp) / (L"si work \u0634 " + std::to_wstring(GetCurrentProcessId()));
    fs::create_directories(work_);
  }
  void TearDown() override {
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::error_code ignored;
    fs::remove_all(work_, ignored);
  }

  // These suffixes, and "-sim" for the mutex, are the names the tests expect build_app to derive
  // from the identifier.
  std::wstring class_name() const { return wide(identifier_ + "-sic"); }
  std::wstring title() const { return wide(identifier_ + "-siw"); }

  // Starts this program again as a later launch in the work folder; the arguments as
  // the later launch will see them, program path first.
  HANDLE spawn_later_launch(const std::vector<std::wstring>& extra, std::vector<std::string>* args_seen) {
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::vector<std::wstring> args{exe, L"--gtest_filter=SingleInstanceLaterLaunch.ClaimsAndEnds"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::wstring command;
    // Each argument is wrapped in double quotes, so "two words" arrives as one argument. The
    // arguments passed here hold no quotes of their own.
    for (auto& a : args) command += (command.empty() ? L"\"" : L" \"") + a + L"\"";
    if (args_seen) {
      args_seen->clear();
      // Built from the same vector as the command line, so the expected list matches the child's
      // argv exactly, program path and gtest filter included.
      for (auto& a : args) args_seen->push_back(utf8(a));
    }

    SetEnvironmentVariableW(CHILD_ID_VAR, wide(identifier_).c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // A null environment block makes the child inherit this process's environment, including the
    // variable just set. The working directory work_ is what the later launch reports as its cwd.
    BOOL ok = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, work_.c_str(),
                             &startup, &process);
    // Cleared at once, so the variable exists in this process only for this one spawn.
    SetEnvironmentVariableW(CHILD_ID_VAR, nullptr);
    if (!ok) return nullptr;
    // Only the process handle is returned; the caller owns it, and pump_until_exit closes it.
    CloseHandle(process.hThread);
    return process.hProcess;
  }

  // Dispatches this thread's messages (the hand-over arrives as one) until the process ends.
  // The limit only stops a hang: starting a process under Wine can take long on a busy machine.
  DWORD pump_until_exit(HANDLE process, DWORD limit_ms = 120000) {
    const DWORD start = GetTickCount();
    for (;;) {
      // Unsigned subtraction keeps the elapsed time right even when GetTickCount wraps around.
      DWORD waited = GetTickCount() - start;
      if (waited >= limit_ms) break;
      // Wakes when the process ends or when any message, including one sent from another process,
      // is waiting. The timeout passed shrinks each round, so the total wait never exceeds the
      // limit.
      DWORD r = MsgWaitForMultipleObjects(1, &process, FALSE, limit_ms - waited, QS_ALLINPUT | QS_SENDMESSAGE);
      // The hand-over is a WM_COPYDATA sent to this thread, and the child's send blocks until this
      // thread retrieves it. PeekMessageW delivers such sent messages, so without this loop the
      // child would never get past its send.
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      if (r == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(process, &code);
        CloseHandle(process);
        return code;
      }
    }
    // On timeout the child is killed and DWORD(-1) is returned, a code no test expects, so the
    // test fails instead of hanging.
    TerminateProcess(process, 99);
    CloseHandle(process);
    return DWORD(-1);
  }

  std::string identifier_;
  fs::path work_;
};

TEST_F(SingleInstanceWin, FirstInstanceKeepsAMessageWindowOfItsOwnClassAndTitle) {
  auto app = build_app(identifier_, nullptr);
  ASSERT_TRUE(app);
  HWND window = FindWindowW(class_name().c_str(), title().c_str());
  ASSERT_TRUE(window);
  EXPECT_EQ(GetParent(window), nullptr);
  const auto ex = GetWindowLongPtrW(window, GWL_EXSTYLE);
  // All four extended styles must be set; the hex output names any missing bit.
  for (LONG_PTR bit : {LONG_PTR(WS_EX_NOACTIVATE), LONG_PTR(WS_EX_LAYERED), LONG_PTR(WS_EX_TRANSPARENT), LONG_PTR(WS_EX_TOOLWINDOW)})
    EXPECT_EQ(ex & bit, bit) << std::hex << bit;
  // Windows keeps WS_CLIPSIBLINGS on every top-level window whatever it is given.
  EXPECT_EQ(DWORD(GetWindowLongPtrW(window, GWL_STYLE)) & ~DWORD(WS_CLIPSIBLINGS), DWORD(WS_POPUP | WS_VISIBLE));
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  EXPECT_EQ(pid, GetCurrentProcessId());

  // Opening an existing named mutex succeeds and sets ERROR_ALREADY_EXISTS, which shows the first
  // instance still holds the mutex named by the identifier plus "-sim".
  HANDLE mutex = CreateMutexW(nullptr, FALSE, wide(identifier_ + "-sim").c_str());
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  CloseHandle(mutex);
}

TEST_F(SingleInstanceWin, LaterLaunchHandsItsDirectoryAndArgumentsOverAndEndsWithZero) {
  std::vector<Received> received;
  // build_app appends each hand-over it receives to this vector.
  auto app = build_app(identifier_, &received);
  ASSERT_TRUE(app);

  std::vector<std::string> args;
  HANDLE child = spawn_later_launch({L"--hidden", L"two words", L"\u0645\u0631\u062d\u0628\u0627"}, &args);
  ASSERT_TRUE(child);
  // Exit code 0 means the child handed over and ended. Its send cannot complete before this thread
  // has handled the message, so received is filled by the time the child exits.
  EXPECT_EQ(pump_until_exit(child), 0u);

  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].cwd, utf8(work_.wstring()));
  // The arguments handed over are the child's whole argv, program path and gtest filter included.
  EXPECT_EQ(received[0].args, args);
}

TEST_F(SingleInstanceWin, LaterLaunchEndsWithZeroAfterAboutASecondWhenNoWindowAnswers) {
  // A running instance whose window never appeared: the mutex alone.
  HANDLE mutex = CreateMutexW(nullptr, TRUE, wide(identifier_ + "-sim").c_str());
  // Passing TRUE to CreateMutexW makes this thread the owner. The child therefore finds the mutex
  // taken but no window with the expected class and title.
  ASSERT_TRUE(mutex);

  HANDLE child = spawn_later_launch({}, nullptr);
  ASSERT_TRUE(child);
  EXPECT_EQ(pump_until_exit(child), 0u);
  // Taken only after the child exited, so the difference covers its whole wait from the recorded
  // start of its claim.
  const auto ended = std::chrono::steady_clock::now();
  const auto started = claim_started(work_);
  ASSERT_TRUE(started);
  // It waited out its tries. Anything beyond that depends on the machine's load, so no
  // upper bound: the wait's own limit stops a hang.
  EXPECT_GE(ended - *started, 900ms);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}

TEST_F(SingleInstanceWin, ExitCleanUpReleasesMutexAndWindow) {
  auto app = build_app(identifier_, nullptr);
  ASSERT_TRUE(app);
  // Clearing the app's resources runs its exit clean-up, which must destroy the window and let go
  // of the mutex.
  app->resources().clear();
  EXPECT_EQ(FindWindowW(class_name().c_str(), title().c_str()), nullptr);
  // The next launch is a first instance again: its build returns.
  HANDLE child = spawn_later_launch({}, nullptr);
  ASSERT_TRUE(child);
  EXPECT_EQ(pump_until_exit(child), CHILD_RETURNED);
}

// The window belongs to this thread, so SendMessageW calls its procedure directly and every case
// runs synchronously.
TEST_F(SingleInstanceWin, EveryCopyDataMessageIsAnsweredWithoutHarm) {
  std::vector<Received> received;
  auto app = build_app(identifier_, &received);
  ASSERT_TRUE(app);
  HWND window = FindWindowW(class_name().c_str(), title().c_str());
  ASSERT_TRUE(window);

  // Named for U+FFFD, the character that the invalid bytes in the cases below are expected to
  // become.
  const std::string FFFD = "\xEF\xBF\xBD";
  // The "s" suffix keeps the embedded NUL, giving "/w" as the folder followed by one argument of 8
  // MiB of 'x'.
  const std::string huge = "/w\0"s + std::string(8u << 20, 'x');
  struct Case {
    const char* what;
    ULONG_PTR id;
    std::optional<std::string> payload;  // nothing: a null lpData
    DWORD size;
    std::optional<Received> expected;
  };
  // The size is taken from the payload, so every formed case sends exactly its own bytes; only the
  // null-data case sets a size of its own.
  auto form = [](const char* what, ULONG_PTR id, std::string payload, std::optional<Received> expected) {
    const auto size = DWORD(payload.size());
    return Case{what, id, std::move(payload), size, std::move(expected)};
  };
  // In the current form, the first NUL-separated field is the folder and each later field is an
  // argument. For example, "d\0\0b" gives folder "d" and arguments "" and "b". The older form
  // splits on '|' and stops at the first NUL, so "C:\w|a\0|b" yields only "a".
  const Case cases[] = {
      form("current form", 1543, "C:\\w\0prog\0--hidden"s, Received{{"prog", "--hidden"}, "C:\\w"}),
      form("separators at the ends", 1543, "\0a\0"s, Received{{"a", ""}, ""}),
      form("doubled separators", 1543, "d\0\0b"s, Received{{"", "b"}, "d"}),
      form("no separator", 1543, "C:\\only", Received{{}, "C:\\only"}),
      form("invalid UTF-8", 1543, "C:\\\xff\0\xe2\x82"s, Received{{FFFD}, "C:\\" + FFFD}),
      form("empty", 1543, "", Received{{}, ""}),
      form("older form", 1542, "C:\\w|a||b", Received{{"a", "", "b"}, "C:\\w"}),
      form("older form with a NUL inside", 1542, "C:\\w|a\0|b"s, Received{{"a"}, "C:\\w"}),
      form("older form without separator", 1542, "C:\\w", Received{{}, "C:\\w"}),
      form("unknown data id", 1544, "C:\\w\0a"s, std::nullopt),
      form("zero data id", 0, "C:\\w", std::nullopt),
      Case{"null data with a size", 1543, std::nullopt, 16, Received{{}, ""}},
      form("very large", 1543, huge, Received{{std::string(8u << 20, 'x')}, "/w"}),
  };
  for (const auto& c : cases) {
    received.clear();
    // bytes lives until after SendMessageW returns, so lpData points at live memory; a missing
    // payload sends a null pointer together with the case's size.
    std::string bytes = c.payload.value_or("");
    COPYDATASTRUCT data{c.id, c.size, c.payload ? bytes.data() : nullptr};
    LRESULT answer = SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    // Every message must be answered TRUE, including unknown ids and broken data.
    EXPECT_EQ(answer, TRUE) << c.what;
    // A case without an expected value must not reach the hand-over at all.
    if (c.expected) {
      ASSERT_EQ(received.size(), 1u) << c.what;
      EXPECT_EQ(received[0].cwd, c.expected->cwd) << c.what;
      EXPECT_EQ(received[0].args, c.expected->args) << c.what;
    } else {
      EXPECT_TRUE(received.empty()) << c.what;
    }
  }
}

}  // namespace

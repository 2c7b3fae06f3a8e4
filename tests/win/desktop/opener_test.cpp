// The URL opener on Windows: the shell's default handlers, registered in this Wine prefix as
// a program that records its first argument, receive the whole address in it.
#include <windows.h>

#include <gtest/gtest.h>

#include "desktop.h"
#include "webshell/win32/text_win.h"

namespace {

using namespace desktop_test;
namespace fs = std::filesystem;

class Opener : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    const fs::path recorder = fs::path(exe).parent_path() / L"url_recorder.exe";
    ASSERT_TRUE(fs::exists(recorder)) << recorder.string();
    const std::wstring command = L"\"" + recorder.wstring() + L"\" \"%1\"";
    // HKCR\<scheme>\shell\open\command; Wine 8 reads the machine's classes only.
    for (const wchar_t* scheme : {L"http", L"https", L"mailto", L"tel"}) {
      const std::wstring key = L"SOFTWARE\\Classes\\" + std::wstring(scheme) + L"\\shell\\open\\command";
      ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, REG_SZ, command.c_str(),
                                DWORD((command.size() + 1) * sizeof(wchar_t))),
                ERROR_SUCCESS);
    }
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    record_ = fs::path(temp) / (L"opened-" + std::to_wstring(GetCurrentProcessId()) + L".txt");
    SetEnvironmentVariableW(L"URL_RECORD_FILE", record_.c_str());
    app_ = make_app(unique_identifier());
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"URL_RECORD_FILE", nullptr);
    std::error_code ignored;
    fs::remove(record_, ignored);
  }

  // What the handler was given when the address was opened.
  std::string opened(const std::string& url) {
    std::error_code ignored;
    fs::remove(record_, ignored);
    if (auto ok = (*app_)->open_url(url); !ok) return "error: " + ok.error().message;
    if (!pump_until([&] { return fs::exists(record_) && read_file(record_).ends_with("\n"); }))
      return "nothing was opened";
    return read_file(record_);
  }

  fs::path record_;
  std::unique_ptr<DesktopApp> app_;
};

TEST_F(Opener, TheHandlerReceivesTheAddressAsOneArgument) {
  struct Case {
    std::string url;
    std::string received;
  };
  const Case cases[] = {
      {"https://example.com/a/b?x=1&y=2#top", "https://example.com/a/b?x=1&y=2#top"},
      {"http://example.com/", "http://example.com/"},
      {"https://example.com/\u0645\u0631\u062d\u0628\u0627?q=\u0633\u0644\u0627\u0645&n=1",
       "https://example.com/\u0645\u0631\u062d\u0628\u0627?q=\u0633\u0644\u0627\u0645&n=1"},
      {"https://example.com/p%20q?r=%22s%22", "https://example.com/p%20q?r=%22s%22"},
      // Quotes and blanks stay inside the one argument, written as the URL escapes them.
      {"mailto:a@example.com?subject=hello there \"you\"&body=x",
       "mailto:a@example.com?subject=hello%20there%20%22you%22&body=x"},
      {"tel:+20 100 000 0000", "tel:+20%20100%20000%200000"},
  };
  for (const Case& c : cases) EXPECT_EQ(opened(c.url), c.received + "\n") << c.url;
}

}  // namespace

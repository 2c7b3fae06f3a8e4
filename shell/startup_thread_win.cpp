/*
 * Windows form of the start-up thread: CreateThread with an 8 MiB reserved stack runs
 * build_app_context, the caller waits on the handle, then moves the context out of the Handover.
 * system_message turns a creation failure code into UTF-8 text for fail_fast.
 */
#include <windows.h>

#include <optional>

#include "context/app_context.h"
#include "shell/startup.h"
#include "webshell/fail_fast.h"

namespace tavrin {
namespace {

constexpr SIZE_T STARTUP_STACK = 8 * 1024 * 1024;

struct Handover {
  std::optional<webshell::AppContext> context;
};

// Thread names came with Windows 10; older systems simply leave the thread unnamed.
void name_this_thread(const wchar_t* name) {
  using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  // Looked up at run time rather than linked, so the program still loads where kernel32 lacks the
  // function.
  auto set = reinterpret_cast<SetThreadDescriptionFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (set) set(GetCurrentThread(), name);
}

DWORD WINAPI build_context(void* arg) {
  name_this_thread(L"build-context");
  static_cast<Handover*>(arg)->context = build_app_context(EmbeddedAssetTable::compiled());
  return 0;
}

std::string system_message(DWORD error) {
  wchar_t* text = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out;
  if (n && text) {
    // A first call sizes the UTF-8 output and a second converts into it; n excludes the
    // terminating zero, so none is copied.
    int size = WideCharToMultiByte(CP_UTF8, 0, text, int(n), nullptr, 0, nullptr, nullptr);
    out.resize(std::size_t(size));
    WideCharToMultiByte(CP_UTF8, 0, text, int(n), out.data(), size, nullptr, nullptr);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
  }
  LocalFree(text);
  // With no message text, a code N falls back to "error N".
  return out.empty() ? "error " + std::to_string(error) : out;
}

}  // namespace

webshell::AppContext build_context_on_startup_thread() {
  Handover handover;
  // The whole 8 MiB reserved as the thread's stack, not merely committed up front.
  HANDLE thread =
      CreateThread(nullptr, STARTUP_STACK, &build_context, &handover, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!thread) webshell::fail_fast("unable to create thread with 8MiB stack: " + system_message(GetLastError()));
  // An unbounded wait: the client cannot be built until the context exists.
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return std::move(*handover.context);
}

}  // namespace tavrin

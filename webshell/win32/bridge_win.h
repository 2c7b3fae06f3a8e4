#pragma once
// The page-command bridge over WebView2's web messages: pages post their calls with
// window.chrome.webview.postMessage and get their answers back as web messages.
#include <string>

#include "webshell/win32/webview2_abi.h"

namespace webshell {
class WindowCore;
}

namespace webshell::win32 {

// The script that gives a page the invoke function, for the top document only.
std::string web_message_bridge_script();

// Decodes one posted call, runs it through the bridge of `window` with the calling
// document's address, and posts the answer back to the page (nothing for a dropped call).
void answer_web_message(WindowCore& window, ICoreWebView2* view, ICoreWebView2WebMessageReceivedEventArgs* args);

}  // namespace webshell::win32

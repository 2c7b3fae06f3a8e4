#include "webshell/win32/bridge_win.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

#include "webshell/app.h"
#include "webshell/bridge.h"
#include "webshell/win32/com_win.h"
#include "webshell/win32/text_win.h"

namespace webshell::win32 {
namespace {

// A page posts "<id>:<call as JSON>" and gets {"id": <id>, "answer": {...}} back; the id
// pairs answers with calls, since a dropped call is never answered.
constexpr std::string_view POST_FUNCTION = R"JS((function (webview) {
  if (!webview) return null;
  var pending = new Map();
  var next = 0;
  webview.addEventListener('message', function (event) {
    var data = event.data;
    if (!data || typeof data.id !== 'number' || !pending.has(data.id)) return;
    var settle = pending.get(data.id);
    pending.delete(data.id);
    settle(data.answer);
  });
  return function (message) {
    return new Promise(function (resolve) {
      var id = ++next;
      pending.set(id, resolve);
      webview.postMessage(id + ':' + JSON.stringify(message));
    });
  };
})(window.chrome && window.chrome.webview))JS";

constexpr std::size_t MAX_ID_DIGITS = 15;  // what a page's counter reaches, exactly as a double
// Enough of the end of a message for the key member of the page script's form to be read
// whole, and for a key that is too long to be told from one.
constexpr std::size_t MAX_TAIL_UNITS = 4 * INVOKE_KEY_LENGTH;

// The id before the first ':' of a message's beginning.
std::optional<std::uint64_t> message_id(std::string_view head) {
  auto colon = head.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon > MAX_ID_DIGITS) return std::nullopt;
  std::uint64_t id = 0;
  auto [end, error] = std::from_chars(head.data(), head.data() + colon, id);
  if (error != std::errc() || end != head.data() + colon) return std::nullopt;
  return id;
}

}  // namespace

std::string web_message_bridge_script() {
  // The address the bridge checks is the top document's: a frame must not speak for it.
  return "if (window === window.top) {\n" + bridge_page_script(POST_FUNCTION) + "}\n";
}

void answer_web_message(WindowCore& window, ICoreWebView2* view, ICoreWebView2WebMessageReceivedEventArgs* args) {
  LPWSTR raw = nullptr;
  if (FAILED(args->TryGetWebMessageAsString(&raw))) return;  // not a call: posted as JSON
  // Every frame can post, as often and as large as it likes: the id and the key are read from
  // the two ends of the text before any of the rest is converted.
  const std::wstring_view wide = raw ? std::wstring_view(raw) : std::wstring_view();
  const std::string head = to_utf8(wide.substr(0, MAX_ID_DIGITS + 1));
  const std::string tail = to_utf8(wide.substr(wide.size() - std::min(wide.size(), MAX_TAIL_UNITS)));
  const std::optional<std::uint64_t> id = message_id(head);
  const std::optional<std::string_view> key = id ? posted_key(tail) : std::nullopt;
  if (!key || !is_invoke_key(*key)) {
    CoTaskMemFree(raw);
    report_dropped_message(key ? DroppedMessage::ForeignKey : DroppedMessage::NotACall);
    return;
  }
  std::string text = take_co_string(raw);
  auto call = decode_page_message(std::string_view(text).substr(text.find(':') + 1));
  if (!call) return;
  LPWSTR source = nullptr;
  // The address comes from the runtime, never from the message.
  if (FAILED(args->get_Source(&source))) return;
  call->page_address = take_co_string(source);
  PageCallAnswer answer = handle_page_call(window, std::move(*call));
  if (answer.kind == PageCallAnswer::Kind::None) return;
  std::string reply = "{\"id\":" + std::to_string(*id) + ",\"answer\":" + page_answer_json(answer) + "}";
  view->PostWebMessageAsJson(to_wide(reply).c_str());
}

}  // namespace webshell::win32

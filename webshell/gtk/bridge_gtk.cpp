#include "webshell/gtk/bridge_gtk.h"

#include "webshell/app.h"
#include "webshell/bridge.h"

namespace webshell::gtk {
namespace {

constexpr const char* HANDLER = "__webshell_ipc";

// Scheme, host and port: what a same-document address change can never alter.
std::string origin_of(const std::string& address) {
  auto url = Url::parse(address);
  if (!url) return {};
  return url->scheme() + "://" + url->host() + ":" + (url->port() ? std::to_string(*url->port()) : "");
}

enum class KeyRead { None, Foreign, Right };

// The invoke key of a posted message, checked without converting anything else of it: every
// frame of every origin can post to the handler, as often and as large as it likes. The page
// script posts an object whose "key" is a text.
KeyRead read_posted_key(JSCValue* message) {
  if (!jsc_value_is_object(message) || jsc_value_is_array(message)) return KeyRead::None;
  g_autoptr(JSCValue) key = jsc_value_object_get_property(message, "key");
  if (!jsc_value_is_string(key)) return KeyRead::None;
  // Its length before its text, so that a long text is never copied: a string's length is a
  // property of its wrapper object, which shares the string.
  JSCContext* js = jsc_value_get_context(message);
  g_autoptr(JSCValue) wrap = jsc_context_get_value(js, "Object");
  if (!jsc_value_is_function(wrap)) return KeyRead::None;
  g_autoptr(JSCValue) wrapped = jsc_value_function_call(wrap, JSC_TYPE_VALUE, key, G_TYPE_NONE);
  if (!jsc_value_is_object(wrapped)) {
    jsc_context_clear_exception(js);
    return KeyRead::None;
  }
  g_autoptr(JSCValue) length = jsc_value_object_get_property(wrapped, "length");
  if (!jsc_value_is_number(length) || jsc_value_to_double(length) != double(INVOKE_KEY_LENGTH))
    return KeyRead::Foreign;
  g_autofree char* text = jsc_value_to_string(key);
  return text && is_invoke_key(text) ? KeyRead::Right : KeyRead::Foreign;
}

std::string current_uri(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

}  // namespace

std::string skip_in_opened_windows(const std::string& code, const std::string& opened_user_agent) {
  // A block, so that the script's top-level declarations still become the page's globals.
  return "if (navigator.userAgent !== " + JsonValue(opened_user_agent).dump() + ") {\n" + code + "\n}\n";
}

GtkPageBridge::GtkPageBridge(WindowCore& window, WebKitWebView* view, const std::string& opened_user_agent)
    : window_(window), view_(view), content_(webkit_web_view_get_user_content_manager(view)) {
  // Both stay valid until this bridge goes, also when the window was closed before: the
  // application releases its windows only when it is freed.
  g_object_ref(view_);
  g_object_ref(content_);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, HANDLER, nullptr);
  g_signal_connect(content_, (std::string("script-message-with-reply-received::") + HANDLER).c_str(),
                   G_CALLBACK(on_message), this);
  // Only the top document gets the function: the address the bridge checks is the top
  // document's, so a frame of another origin must not be able to speak for it.
  std::string script = bridge_page_script(std::string("(function (h) { return h && h.") + HANDLER +
                                          " && h." + HANDLER + ".postMessage.bind(h." + HANDLER +
                                          "); })(window.webkit && window.webkit.messageHandlers)");
  WebKitUserScript* user_script =
      webkit_user_script_new(skip_in_opened_windows(script, opened_user_agent).c_str(),
                             WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, user_script);
  webkit_user_script_unref(user_script);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "notify::uri", G_CALLBACK(on_uri_changed), this);
}

GtkPageBridge::~GtkPageBridge() {
  g_signal_handlers_disconnect_by_data(content_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  webkit_user_content_manager_unregister_script_message_handler(content_, HANDLER);
  g_object_unref(content_);
  g_object_unref(view_);
}

void GtkPageBridge::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* bridge = static_cast<GtkPageBridge*>(self);
  if (event == WEBKIT_LOAD_STARTED) {
    bridge->provisional_ = true;
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    bridge->provisional_ = false;
    bridge->committed_ = current_uri(view);
  } else if (event == WEBKIT_LOAD_FINISHED) {
    bridge->provisional_ = false;
  }
}

void GtkPageBridge::on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer self) {
  auto* bridge = static_cast<GtkPageBridge*>(self);
  std::string uri = current_uri(view);
  // pushState and fragment changes keep the origin; a new origin only arrives by commit.
  if (!bridge->provisional_ && !bridge->committed_.empty() && origin_of(uri) == origin_of(bridge->committed_))
    bridge->committed_ = uri;
}

gboolean GtkPageBridge::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                   gpointer self) {
  auto* bridge = static_cast<GtkPageBridge*>(self);
  JSCContext* js = jsc_value_get_context(value);
  PageCallAnswer answer;  // none: the call is not answered
  if (const KeyRead read = read_posted_key(value); read != KeyRead::Right) {
    report_dropped_message(read == KeyRead::None ? DroppedMessage::NotACall : DroppedMessage::ForeignKey);
  } else {
    char* json = jsc_value_to_json(value, 0);
    std::optional<PageCall> call = json ? decode_page_message(json) : std::nullopt;
    g_free(json);
    if (call) {
      // The address comes from the view, never from the message.
      call->page_address = bridge->committed_;
      answer = handle_page_call(bridge->window_, std::move(*call));
    }
  }
  std::string text = page_answer_json(answer);
  JSCValue* result = jsc_value_new_from_json(js, text.c_str());
  webkit_script_message_reply_return_value(reply, result);
  g_object_unref(result);
  return TRUE;
}

}  // namespace webshell::gtk

#pragma once
// The page-command bridge in a WebKitGTK web view: a script message handler with replies,
// the page script that defines the invoke function, and the committed address of the page.
#include <webkit2/webkit2.h>

#include <string>

namespace webshell {
class WindowCore;
}

namespace webshell::gtk {

// The script, skipped in a page whose user agent is `opened_user_agent`: that of the windows
// that pages open, which WebKit gives their opener's user content.
std::string skip_in_opened_windows(const std::string& code, const std::string& opened_user_agent);

class GtkPageBridge {
 public:
  // Registers the handler and the page script on the view's content manager; the script
  // skips the windows that the view's pages open.
  GtkPageBridge(WindowCore& window, WebKitWebView* view, const std::string& opened_user_agent);
  ~GtkPageBridge();
  GtkPageBridge(const GtkPageBridge&) = delete;
  GtkPageBridge& operator=(const GtkPageBridge&) = delete;

  // The address of the document now in the view: it changes when a navigation commits or
  // the page changes its own address, never while a navigation is still provisional.
  const std::string& committed_address() const { return committed_; }

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_uri_changed(WebKitWebView*, GParamSpec*, gpointer self);

  WindowCore& window_;
  WebKitWebView* view_;
  WebKitUserContentManager* content_;
  std::string committed_;
  bool provisional_ = false;
};

}  // namespace webshell::gtk

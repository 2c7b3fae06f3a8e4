// A stand-in for the WebView2 runtime, for tests: a DLL with the runtime's one export whose
// environment, controllers and web views record every call the program makes and let a
// test fire the runtime's events through the program's real handlers.
//
// It answers on the thread that created the environment, through a hidden control window
// of class "WebView2StandIn" titled "webview2-standin-<process id>": a test sends it a
// WM_COPYDATA whose data is a JSON command, and reads the JSON reply from the file that
// the command names in "reply". Commands ("view" is the parent window's title, or "index"
// the web view's place in "views"):
//   {"do": "state"}                                    -> everything recorded
//   {"do": "navigation", "view", "uri", "title"}       -> {"cancel"}
//   {"do": "resource", "view", "uri"}                  -> {"response": null | {status, reason, headers, body}}
//   {"do": "message", "view", "source", "text"}        -> {"posted": [...]}
//   {"do": "new-window", "view", "uri", "title", "user"} -> {"request"}: the index of its record
//                                                           in "new_windows" (see NewWindowArgs)
//   {"do": "process-failed", "view", "kind"}           -> {}
// A view is the latest one made for a parent window of that title. Kind 0, the browser
// process exited, takes the whole environment of that view: every web view of it is dead
// (its calls fail, as the runtime's do once closed) and hears of it, and the environment
// makes no more controllers. The state counts the environments made ("environments"); each
// view's record names the environment it was made in ("environment", from 1).
// With WEBVIEW2_STANDIN_BROWSER_EXITS_AT_VIEW set to n, the browser process dies while the
// n-th web view is being made (see below).
// Like the runtime, it reports completions asynchronously, through the thread's messages.
#include <windows.h>
#include <shlwapi.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "webshell/win32/com_win.h"
#include "webshell/win32/webview2_abi.h"

namespace {

using Json = nlohmann::json;
using webshell::win32::co_string;
using webshell::win32::ComObject;
using webshell::win32::ComPtr;
using webshell::win32::to_utf8;
using webshell::win32::to_wide;

// Private message used by later(): lparam carries a heap-allocated std::function, which
// control_proc runs and then deletes.
constexpr UINT RUN_TASK = WM_APP + 1;
// Created by the first environment request. later() posts to it, so every task runs on the thread
// that made it, which is the thread that created the environment.
HWND control_window = nullptr;
// What the runtime's objects answer once their browser process is gone.
const HRESULT CLOSED = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

// Runs later on the creating thread, as the runtime's completions do.
void later(std::function<void()> task) {
  // From here the message owns the new function, and control_proc takes it back into a unique_ptr.
  // Tasks queue behind one another, so two later() calls run in the order they were made.
  PostMessageW(control_window, RUN_TASK, 0, reinterpret_cast<LPARAM>(new std::function<void()>(std::move(task))));
}

// A null string becomes an empty one, so a record never holds JSON null for a text argument.
std::string text_of(LPCWSTR text) { return text ? to_utf8(text) : std::string(); }

// Fills an out string through co_string, for the caller to free. A null out pointer gives
// E_POINTER and allocates nothing.
HRESULT give(const std::string& value, LPWSTR* out) {
  if (!out) return E_POINTER;
  *out = co_string(to_wide(value));
  return S_OK;
}

// Every COM object here is made through this helper, which wraps the new object in a ComPtr
// through webshell::win32::adopt.
template <class T, class... Args>
ComPtr<T> make(Args&&... args) {
  return webshell::win32::adopt<T>(new T(std::forward<Args>(args)...));
}

// Interface methods this DLL does not model answer E_NOTIMPL, so a program that calls one sees a
// failure rather than an invented value.
#define NOT_USED(name, params) \
  HRESULT STDMETHODCALLTYPE name params override { return E_NOTIMPL; }

// ---- Settings ----

class Settings final : public ComObject<ICoreWebView2Settings9, ICoreWebView2Settings, ICoreWebView2Settings2,
                                  ICoreWebView2Settings3, ICoreWebView2Settings4, ICoreWebView2Settings5,
                                  ICoreWebView2Settings6, ICoreWebView2Settings7, ICoreWebView2Settings8> {
 public:
  // record_ is the "settings" object inside the view's record, so each put is visible in the state
  // that a test reads.
  explicit Settings(Json& record) : record_(record) {}

// A getter returns the recorded value, or TRUE when nothing was put; a putter stores its value as
// a JSON bool. Example: put_IsStatusBarEnabled(FALSE) records "IsStatusBarEnabled": false, and
// get_IsStatusBarEnabled then yields FALSE.
#define SETTING(name)                                                                     \
  HRESULT STDMETHODCALLTYPE get_##name(BOOL* value) override {                            \
    *value = record_.value(#name, true);                                                  \
    return S_OK;                                                                          \
  }                                                                                       \
  HRESULT STDMETHODCALLTYPE put_##name(BOOL value) override {                             \
    record_[#name] = bool(value);                                                         \
    return S_OK;                                                                          \
  }
  SETTING(IsScriptEnabled)
  SETTING(IsWebMessageEnabled)
  SETTING(AreDefaultScriptDialogsEnabled)
  SETTING(IsStatusBarEnabled)
  SETTING(AreDevToolsEnabled)
  SETTING(AreDefaultContextMenusEnabled)
  SETTING(AreHostObjectsAllowed)
  SETTING(IsZoomControlEnabled)
  SETTING(IsBuiltInErrorPageEnabled)
  SETTING(AreBrowserAcceleratorKeysEnabled)
  SETTING(IsPasswordAutosaveEnabled)
  SETTING(IsGeneralAutofillEnabled)
  SETTING(IsPinchZoomEnabled)
  SETTING(IsSwipeNavigationEnabled)
  SETTING(IsReputationCheckingRequired)
  SETTING(IsNonClientRegionSupportEnabled)
#undef SETTING
  HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* value) override { return give("stand-in", value); }
  // The agent put here is only recorded; get_UserAgent keeps answering the fixed string.
  HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) override {
    record_["UserAgent"] = text_of(value);
    return S_OK;
  }
  NOT_USED(get_HiddenPdfToolbarItems, (COREWEBVIEW2_PDF_TOOLBAR_ITEMS*))
  NOT_USED(put_HiddenPdfToolbarItems, (COREWEBVIEW2_PDF_TOOLBAR_ITEMS))

 private:
  Json& record_;
};

// ---- Event arguments ----

class NavigationArgs final : public ComObject<ICoreWebView2NavigationStartingEventArgs> {
 public:
  // Arguments of one top-level navigation. Each reports itself as user-initiated and not
  // redirected, with navigation id 1.
  explicit NavigationArgs(std::string uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return give(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    *value = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override {
    *value = FALSE;
    return S_OK;
  }
  NOT_USED(get_RequestHeaders, (ICoreWebView2HttpRequestHeaders**))
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override {
    *cancel = cancel_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    // All handlers share one args object, and navigate reads cancelled() after every handler has
    // run, so the last handler's put decides.
    cancel_ = cancel;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    *id = 1;
    return S_OK;
  }
  bool cancelled() const { return cancel_; }

 private:
  std::string uri_;
  BOOL cancel_ = FALSE;
};

// The web view that a new-window request was given: the runtime loads the request's page
// into it.
void load_new_window(ICoreWebView2* view, const std::string& uri, const std::string& title);

// Every navigation that completes here reports success with an unknown error status.
class NavigationCompletedArgs final : public ComObject<ICoreWebView2NavigationCompletedEventArgs> {
 public:
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) override {
    *success = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) override {
    *status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    *id = 1;
    return S_OK;
  }
};

// A new-window request. Its record in "new_windows": "uri", "user_initiated", "handled",
// "deferred", "window" (the index in "views" of the web view the program gave it, if any)
// and, once the runtime has acted on it, "done" with what it did: "loaded" (its page went
// into that web view), "runtime window" (a window of the runtime's own opened) or "nothing".
class NewWindowArgs final : public ComObject<ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  // The record is pushed during construction and index_ is its position, so the record exists even
  // if no handler touches the args.
  NewWindowArgs(std::string uri, std::string title, bool user_initiated, Json& requests)
      : uri_(std::move(uri)),
        title_(std::move(title)),
        user_initiated_(user_initiated),
        requests_(requests),
        index_(requests.size()) {
    // index_ was taken from size() before this push, so it is the new record's index.
    requests_.push_back({{"uri", uri_}, {"user_initiated", user_initiated}, {"handled", false}, {"deferred", false}});
  }
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return give(uri_, uri); }
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* view) override;
  // AddRef gives the caller a reference of its own. With no window put, this yields null and S_OK.
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** view) override {
    *view = window_.Get();
    if (*view) (*view)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    // Kept in the object, for act(), and in the record, for the test.
    handled_ = handled;
    record()["handled"] = bool(handled);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
    *handled = handled_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    *value = user_initiated_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override;
  NOT_USED(get_WindowFeatures, (ICoreWebView2WindowFeatures**))

  // What the runtime does once the handlers have returned, or the deferral is complete.
  void act() {
    // The "done" guard makes any second call do nothing, such as one from a second deferral's
    // Complete.
    if (record().contains("done")) return;
    if (window_) {
      record()["done"] = "loaded";
      // An empty URI loads about:blank. The window navigates at once, through its own handlers,
      // with the request's title.
      load_new_window(window_.Get(), uri_.empty() ? "about:blank" : uri_, title_);
    } else {
      // Without a window, a handled request opens nothing and an unhandled one gets a window of
      // the runtime's own.
      record()["done"] = handled_ ? "nothing" : "runtime window";
    }
  }
  // Set by GetDeferral; new_window uses it to leave act() to the deferral.
  bool deferred() const { return record().value("deferred", false); }
  std::size_t index() const { return index_; }

 private:
  // Looked up by index on each use. The array keeps its elements in a vector, so a reference taken
  // at construction would dangle once later requests are pushed.
  Json& record() const { return requests_[index_]; }

  std::string uri_;
  std::string title_;
  BOOL user_initiated_;
  Json& requests_;
  std::size_t index_;
  BOOL handled_ = FALSE;
  ComPtr<ICoreWebView2> window_;
};

class Deferral final : public ComObject<ICoreWebView2Deferral> {
 public:
  // Holding the args keeps them alive after the handler that asked for the deferral has returned.
  explicit Deferral(ComPtr<NewWindowArgs> request) : request_(std::move(request)) {}
  HRESULT STDMETHODCALLTYPE Complete() override {
    // Complete moves request_ away, so a second Complete answers E_UNEXPECTED and does nothing.
    if (!request_) return E_UNEXPECTED;
    // Like the runtime's, on its own turn of the thread's messages.
    later([request = std::move(request_)] { request->act(); });
    return S_OK;
  }

 private:
  ComPtr<NewWindowArgs> request_;
};

HRESULT NewWindowArgs::GetDeferral(ICoreWebView2Deferral** deferral) {
  // The record is marked first, so new_window, which checks deferred() right after the handlers,
  // skips its own act().
  record()["deferred"] = true;
  *deferral = make<Deferral>(ComPtr<NewWindowArgs>(this)).Detach();
  return S_OK;
}

class Request final : public ComObject<ICoreWebView2WebResourceRequest> {
 public:
  // The request knows only its URI and always answers "GET" as its method.
  explicit Request(std::string uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return give(uri_, uri); }
  NOT_USED(put_Uri, (LPCWSTR))
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override { return give("GET", method); }
  NOT_USED(put_Method, (LPCWSTR))
  NOT_USED(get_Content, (IStream**))
  NOT_USED(put_Content, (IStream*))
  NOT_USED(get_Headers, (ICoreWebView2HttpRequestHeaders**))

 private:
  std::string uri_;
};

class Response final : public ComObject<ICoreWebView2WebResourceResponse> {
 public:
  // content_ keeps the stream the program passed, which may be null; describe then gives an empty
  // body.
  Response(IStream* content, int status, std::string reason, std::string headers)
      : content_(content), status_(status), reason_(std::move(reason)), headers_(std::move(headers)) {}
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
    *content = content_.Get();
    if (*content) (*content)->AddRef();
    return S_OK;
  }
  NOT_USED(put_Content, (IStream*))
  NOT_USED(get_Headers, (ICoreWebView2HttpResponseHeaders**))
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override {
    *status = status_;
    return S_OK;
  }
  NOT_USED(put_StatusCode, (int))
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override { return give(reason_, reason); }
  NOT_USED(put_ReasonPhrase, (LPCWSTR))

  // "stream_references": who holds the body stream besides this response (0 when the
  // program let go of it, as it should once it handed it over).
  Json describe() const {
    std::string body;
    ULONG others = 0;
    if (content_) {
      // AddRef followed by Release leaves the count unchanged and returns it; subtracting one
      // drops content_'s own reference. Example: if only this response holds the stream, Release
      // returns 1 and others is 0.
      content_->AddRef();
      others = content_->Release() - 1;
      // Reads from the start in 4096-byte chunks until a read fails or returns nothing, so
      // describe leaves the stream at its end.
      LARGE_INTEGER start{};
      content_->Seek(start, STREAM_SEEK_SET, nullptr);
      char chunk[4096];
      ULONG read = 0;
      while (SUCCEEDED(content_->Read(chunk, sizeof(chunk), &read)) && read > 0) body.append(chunk, read);
    }
    return {{"status", status_}, {"reason", reason_}, {"headers", headers_}, {"body", body},
            {"stream_references", others}};
  }

 private:
  ComPtr<IStream> content_;
  int status_;
  std::string reason_;
  std::string headers_;
};

class ResourceArgs final : public ComObject<ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  // The request is made once and shared with every handler that asks for it.
  explicit ResourceArgs(std::string uri) : request_(make<Request>(std::move(uri))) {}
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    return request_.CopyTo(request);
  }
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override {
    // Null until a handler puts a response, in which case CopyTo yields null too.
    return response_.CopyTo(response);
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    // A later put replaces an earlier one, so the last handler's response is the one described.
    response_ = response;
    return S_OK;
  }
  NOT_USED(GetDeferral, (ICoreWebView2Deferral**))
  HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override {
    *context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
    return S_OK;
  }
  // The cast requires every response that is put to come from this DLL's
  // CreateWebResourceResponse. With none put, the result is JSON null, which the "resource"
  // command replies as "response": null.
  Json describe() const {
    return response_ ? static_cast<Response*>(response_.Get())->describe() : Json(nullptr);
  }

 private:
  ComPtr<ICoreWebView2WebResourceRequest> request_;
  ComPtr<ICoreWebView2WebResourceResponse> response_;
};

class MessageArgs final : public ComObject<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  // text_ is empty when the command has no "text". TryGetWebMessageAsString then fails, as it does
  // for a message that is not a string.
  MessageArgs(std::string source, std::optional<std::string> text, std::string json)
      : source_(std::move(source)), text_(std::move(text)), json_(std::move(json)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override { return give(source_, value); }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* value) override { return give(json_, value); }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override {
    if (!text_) {
      *value = nullptr;
      return E_INVALIDARG;
    }
    return give(*text_, value);
  }

 private:
  std::string source_;
  std::optional<std::string> text_;
  std::string json_;
};

class ProcessFailedArgs final : public ComObject<ICoreWebView2ProcessFailedEventArgs> {
 public:
  explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
    *kind = kind_;
    return S_OK;
  }

 private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

// ---- Web view and controller ----

// Handlers of one event, by registration token. The view's record counts them by event
// ("handlers"), and counts in "handlers_kept" every handler that someone besides the
// registration still held when it was removed.
template <class Handler>
class Handlers {
 public:
  // record_ is the view's record, shared by all the Handlers of that view.
  Handlers(Json& record, const char* event) : record_(record), event_(event) {}
  HRESULT add(Handler* handler, EventRegistrationToken* token) {
    // Tokens count up from 1 for each event and are never reused.
    if (!handler || !token) return E_POINTER;
    token->value = ++next_;
    list_[token->value] = handler;
    count();
    return S_OK;
  }
  HRESULT remove(EventRegistrationToken token) {
    auto it = list_.find(token.value);
    // An unknown or already removed token is accepted without complaint.
    if (it == list_.end()) return S_OK;
    // Detach then Release gives up the list's reference; a nonzero count left means something else
    // still holds the handler. Example: a program that kept its own pointer to the handler leaves
    // a count of 1, so "handlers_kept" goes up by one.
    if (it->second.Detach()->Release() != 0) record_["handlers_kept"] = record_.value("handlers_kept", 0) + 1;
    list_.erase(it);
    count();
    return S_OK;
  }
  template <class Args>
  void fire(ICoreWebView2* sender, Args* args) {
    // The copy also holds a reference to each handler, so a handler removed during the fire stays
    // alive until the loop ends. A handler added during a fire is first called on the next fire.
    auto copy = list_;  // a handler may remove itself
    for (auto& [token, handler] : copy) handler->Invoke(sender, args);
  }

 private:
  // Rewritten after every add and remove, so "handlers" shows how many are registered now, not how
  // many ever were.
  void count() { record_["handlers"][event_] = list_.size(); }

  Json& record_;
  const char* event_;
  std::map<INT64, ComPtr<Handler>> list_;
  INT64 next_ = 0;
};

// "http://host/*" style filters: '*' stands for any run of characters.
bool matches(std::string_view pattern, std::string_view text) {
  if (pattern.empty()) return text.empty();
  if (pattern.front() == '*') {
    for (std::size_t i = 0; i <= text.size(); ++i)
      if (matches(pattern.substr(1), text.substr(i))) return true;
    return false;
  }
  return !text.empty() && pattern.front() == text.front() && matches(pattern.substr(1), text.substr(1));
}

class WebView final : public ComObject<ICoreWebView2> {
 public:
  // Building settings_ from record["settings"] adds that key to every view's record.
  explicit WebView(Json& record) : record_(record), settings_(make<Settings>(record["settings"])) {}

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    *settings = settings_.Get();
    settings_->AddRef();
    return S_OK;
  }
  // Once the view is dead, calls like this one answer CLOSED.
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override { return dead_ ? CLOSED : give(source_, uri); }
  // The call is recorded at once, but the navigation itself runs on a later turn; self keeps the
  // view alive until then.
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    if (dead_) return CLOSED;
    std::string target = text_of(uri);
    record_["navigate_calls"].push_back(target);
    ComPtr<WebView> self(this);
    later([self, target] { self->navigate(target); });
    return S_OK;
  }
  NOT_USED(NavigateToString, (LPCWSTR))
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* h,
                                                   EventRegistrationToken* t) override {
    return navigation_starting_.add(h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken t) override {
    return navigation_starting_.remove(t);
  }
  NOT_USED(add_ContentLoading, (ICoreWebView2ContentLoadingEventHandler*, EventRegistrationToken*))
  NOT_USED(remove_ContentLoading, (EventRegistrationToken))
  NOT_USED(add_SourceChanged, (ICoreWebView2SourceChangedEventHandler*, EventRegistrationToken*))
  NOT_USED(remove_SourceChanged, (EventRegistrationToken))
  NOT_USED(add_HistoryChanged, (ICoreWebView2HistoryChangedEventHandler*, EventRegistrationToken*))
  NOT_USED(remove_HistoryChanged, (EventRegistrationToken))
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* h,
                                                    EventRegistrationToken* t) override {
    return navigation_completed_.add(h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken t) override {
    return navigation_completed_.remove(t);
  }
  // Only notes that a frame handler was offered. The handler is neither kept nor ever called, and
  // the token is 0.
  HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler*,
                                                        EventRegistrationToken* t) override {
    record_["frame_navigation_handlers"] = true;
    t->value = 0;
    return S_OK;
  }
  NOT_USED(remove_FrameNavigationStarting, (EventRegistrationToken))
  NOT_USED(add_FrameNavigationCompleted, (ICoreWebView2NavigationCompletedEventHandler*, EventRegistrationToken*))
  NOT_USED(remove_FrameNavigationCompleted, (EventRegistrationToken))
  NOT_USED(add_ScriptDialogOpening, (ICoreWebView2ScriptDialogOpeningEventHandler*, EventRegistrationToken*))
  NOT_USED(remove_ScriptDialogOpening, (EventRegistrationToken))
  NOT_USED(add_PermissionRequested, (ICoreWebView2PermissionRequestedEventHandler*, EventRegistrationToken*))
  NOT_USED(remove_PermissionRequested, (EventRegistrationToken))
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* h,
                                              EventRegistrationToken* t) override {
    return process_failed_.add(h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken t) override {
    return process_failed_.remove(t);
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    if (dead_) return CLOSED;
    record_["scripts"].push_back(text_of(script));
    // Like the runtime, a script is promised only to navigations that start once it has
    // answered, and it answers after work of its own: a navigation asked for at once may
    // start before the script is in place.
    std::wstring id = std::to_wstring(record_["scripts"].size());
    ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> done(handler);
    ComPtr<WebView> self(this);
    // Example: calling AddScript and then Navigate at once queues [script first turn, navigation].
    // The first turn queues the second turn behind the navigation, so that navigation records
    // "scripts_ready" as 0.
    later([self, done, id] {
      later([self, done, id] {
        ++self->scripts_ready_;
        if (done) done->Invoke(S_OK, id.c_str());
      });
    });
    return S_OK;
  }
  NOT_USED(RemoveScriptToExecuteOnDocumentCreated, (LPCWSTR))
  NOT_USED(ExecuteScript, (LPCWSTR, ICoreWebView2ExecuteScriptCompletedHandler*))
  NOT_USED(CapturePreview, (COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
                            ICoreWebView2CapturePreviewCompletedHandler*))
  HRESULT STDMETHODCALLTYPE Reload() override {
    if (dead_) return CLOSED;
    record_["reloads"] = record_.value("reloads", 0) + 1;
    return S_OK;
  }
  // Handlers' replies land here, and message() returns those added during its own fire.
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    record_["posted"].push_back(text_of(json));
    return S_OK;
  }
  NOT_USED(PostWebMessageAsString, (LPCWSTR))
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* h,
                                                   EventRegistrationToken* t) override {
    return message_received_.add(h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken t) override {
    return message_received_.remove(t);
  }
  NOT_USED(CallDevToolsProtocolMethod, (LPCWSTR, LPCWSTR, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*))
  NOT_USED(get_BrowserProcessId, (UINT32*))
  NOT_USED(get_CanGoBack, (BOOL*))
  NOT_USED(get_CanGoForward, (BOOL*))
  NOT_USED(GoBack, ())
  NOT_USED(GoForward, ())
  NOT_USED(GetDevToolsProtocolEventReceiver, (LPCWSTR, ICoreWebView2DevToolsProtocolEventReceiver**))
  NOT_USED(Stop, ())
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* h,
                                                   EventRegistrationToken* t) override {
    return new_window_requested_.add(h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken t) override {
    return new_window_requested_.remove(t);
  }
  NOT_USED(add_DocumentTitleChanged, (ICoreWebView2DocumentTitleChangedEventHandler*, EventRegistrationToken*))
  NOT_USED(remove_DocumentTitleChanged, (EventRegistrationToken))
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) override { return give(title_, title); }
  NOT_USED(AddHostObjectToScript, (LPCWSTR, VARIANT*))
  NOT_USED(RemoveHostObjectFromScript, (LPCWSTR))
  NOT_USED(OpenDevToolsWindow, ())
  NOT_USED(add_ContainsFullScreenElementChanged,
           (ICoreWebView2ContainsFullScreenElementChangedEventHandler*, EventRegistrationToken*))
  NOT_USED(remove_ContainsFullScreenElementChanged, (EventRegistrationToken))
  NOT_USED(get_ContainsFullScreenElement, (BOOL*))
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* h,
                                                     EventRegistrationToken* t) override {
    return resource_requested_.add(h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken t) override {
    return resource_requested_.remove(t);
  }
  // The context is recorded, but filtered() matches on the URI alone.
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR const uri,
                                                          COREWEBVIEW2_WEB_RESOURCE_CONTEXT const context) override {
    record_["filters"].push_back({{"uri", text_of(uri)}, {"context", int(context)}});
    return S_OK;
  }
  NOT_USED(RemoveWebResourceRequestedFilter, (LPCWSTR const, COREWEBVIEW2_WEB_RESOURCE_CONTEXT const))
  NOT_USED(add_WindowCloseRequested, (ICoreWebView2WindowCloseRequestedEventHandler*, EventRegistrationToken*))
  NOT_USED(remove_WindowCloseRequested, (EventRegistrationToken))

  // ---- What the test fires ----

  // A top-level navigation: the handlers may cancel it; otherwise the document is requested
  // (through the resource handlers when a filter covers it), becomes the page with its
  // title, and the navigation completes.
  bool navigate(const std::string& uri, const std::string& title = "") {
    // Returns whether the navigation was cancelled. A dead view reports true and records nothing.
    if (dead_) return true;
    auto args = make<NavigationArgs>(uri);
    navigation_starting_.fire(this, args.Get());
    // scripts_ready is read after the starting handlers have run, showing how many scripts had
    // answered by the time the navigation started.
    Json entry{{"uri", uri}, {"cancelled", args->cancelled()}, {"scripts_ready", scripts_ready_}};
    if (!args->cancelled()) {
      source_ = uri;
      title_ = title;
      if (filtered(uri)) entry["document"] = request(uri);
    }
    // Cancelled navigations are recorded too, so navigated() counts them.
    record_["navigations"].push_back(entry);
    // The completed handlers fire only after the entry is in the record.
    if (!args->cancelled()) navigation_completed_.fire(this, make<NavigationCompletedArgs>().Get());
    return args->cancelled();
  }
  Json request(const std::string& uri) {
    // Fires the resource handlers synchronously and describes whatever response they left, or
    // gives JSON null if they left none.
    auto args = make<ResourceArgs>(uri);
    resource_requested_.fire(this, args.Get());
    return args->describe();
  }
  Json message(const std::string& source, const Json& command) {
    // The size before the fire marks where this message's replies start. The handlers run
    // synchronously, so every entry after that point came from them.
    std::size_t before = record_["posted"].size();
    std::optional<std::string> text;
    if (command.contains("text")) text = command["text"].get<std::string>();
    // An empty source means the view's current page. Without "json", the message's JSON is "null".
    auto args = make<MessageArgs>(source.empty() ? source_ : source, text, command.value("json", "null"));
    message_received_.fire(this, args.Get());
    Json posted = Json::array();
    for (std::size_t i = before; i < record_["posted"].size(); ++i) posted.push_back(record_["posted"][i]);
    return posted;
  }
  std::size_t new_window(const std::string& uri, const std::string& title, bool user_initiated, Json& requests) {
    // If not deferred, act() runs right after the handlers; if deferred, Deferral::Complete runs
    // it on a later turn. The return value is the request's index in "new_windows".
    auto args = make<NewWindowArgs>(uri, title, user_initiated, requests);
    new_window_requested_.fire(this, args.Get());
    if (!args->deferred()) args->act();
    return args->index();
  }
  // True after any navigation, including cancelled ones; put_NewWindow refuses such a view.
  bool navigated() const { return record_.contains("navigations"); }
  // Only fires the handlers; unlike die(), it leaves the view usable.
  void process_failed(int kind) {
    auto args = make<ProcessFailedArgs>(COREWEBVIEW2_PROCESS_FAILED_KIND(kind));
    process_failed_.fire(this, args.Get());
  }
  // Its browser process is gone: from now on it is closed.
  void die() {
    // Fires nothing itself; browser_exits fires the event once every view of the environment is
    // dead.
    dead_ = true;
    record_["dead"] = true;
  }

 private:
  bool filtered(const std::string& uri) const {
    // A view with no filters never requests its document.
    for (auto& filter : record_["filters"])
      if (matches(filter["uri"].get<std::string>(), uri)) return true;
    return false;
  }

  Json& record_;
  ComPtr<Settings> settings_;
  std::string source_;
  std::string title_;
  std::size_t scripts_ready_ = 0;
  bool dead_ = false;
  // These are declared after record_, so record_ is bound before their initializers copy it.
  Handlers<ICoreWebView2NavigationStartingEventHandler> navigation_starting_{record_, "NavigationStarting"};
  Handlers<ICoreWebView2NavigationCompletedEventHandler> navigation_completed_{record_, "NavigationCompleted"};
  Handlers<ICoreWebView2NewWindowRequestedEventHandler> new_window_requested_{record_, "NewWindowRequested"};
  Handlers<ICoreWebView2WebResourceRequestedEventHandler> resource_requested_{record_, "WebResourceRequested"};
  Handlers<ICoreWebView2WebMessageReceivedEventHandler> message_received_{record_, "WebMessageReceived"};
  Handlers<ICoreWebView2ProcessFailedEventHandler> process_failed_{record_, "ProcessFailed"};
};

class Controller final : public ComObject<ICoreWebView2Controller4, ICoreWebView2Controller, ICoreWebView2Controller2,
                                          ICoreWebView2Controller3> {
 public:
  // Shares the view's record, so the controller's calls appear beside the view's.
  Controller(Json& record, ComPtr<WebView> view) : record_(record), view_(std::move(view)) {}

  // Reads as visible until a put says otherwise.
  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override {
    *visible = record_.value("visible", true);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    record_["visible"] = bool(visible);
    return S_OK;
  }
  NOT_USED(get_Bounds, (RECT*))
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT r) override {
    // Stored as [left, top, right, bottom].
    record_["bounds"] = {r.left, r.top, r.right, r.bottom};
    return S_OK;
  }
  NOT_USED(get_ZoomFactor, (double*))
  NOT_USED(put_ZoomFactor, (double))
  NOT_USED(add_ZoomFactorChanged, (ICoreWebView2ZoomFactorChangedEventHandler*, EventRegistrationToken*))
  NOT_USED(remove_ZoomFactorChanged, (EventRegistrationToken))
  NOT_USED(SetBoundsAndZoomFactor, (RECT, double))
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override {
    record_["focus_moves"] = record_.value("focus_moves", 0) + 1;
    return S_OK;
  }
  NOT_USED(add_MoveFocusRequested, (ICoreWebView2MoveFocusRequestedEventHandler*, EventRegistrationToken*))
  NOT_USED(remove_MoveFocusRequested, (EventRegistrationToken))
  NOT_USED(add_GotFocus, (ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*))
  NOT_USED(remove_GotFocus, (EventRegistrationToken))
  NOT_USED(add_LostFocus, (ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*))
  NOT_USED(remove_LostFocus, (EventRegistrationToken))
  NOT_USED(add_AcceleratorKeyPressed, (ICoreWebView2AcceleratorKeyPressedEventHandler*, EventRegistrationToken*))
  NOT_USED(remove_AcceleratorKeyPressed, (EventRegistrationToken))
  NOT_USED(get_ParentWindow, (HWND*))
  NOT_USED(put_ParentWindow, (HWND))
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    record_["parent_moves"] = record_.value("parent_moves", 0) + 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    // Only recorded: the view keeps working after Close.
    record_["closed"] = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override {
    *view = view_.Get();
    view_->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* color) override {
    *color = {255, 255, 255, 255};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) override {
    if (color.A != 0 && color.A != 255) return E_INVALIDARG;  // as the runtime
    // Stored as [A, R, G, B]. An alpha such as 128 is refused before anything is recorded.
    record_["background"] = {color.A, color.R, color.G, color.B};
    return S_OK;
  }
  NOT_USED(get_RasterizationScale, (double*))
  NOT_USED(put_RasterizationScale, (double))
  NOT_USED(get_ShouldDetectMonitorScaleChanges, (BOOL*))
  NOT_USED(put_ShouldDetectMonitorScaleChanges, (BOOL))
  NOT_USED(add_RasterizationScaleChanged, (ICoreWebView2RasterizationScaleChangedEventHandler*, EventRegistrationToken*))
  NOT_USED(remove_RasterizationScaleChanged, (EventRegistrationToken))
  NOT_USED(get_BoundsMode, (COREWEBVIEW2_BOUNDS_MODE*))
  NOT_USED(put_BoundsMode, (COREWEBVIEW2_BOUNDS_MODE))
  HRESULT STDMETHODCALLTYPE get_AllowExternalDrop(BOOL* allow) override {
    *allow = record_.value("AllowExternalDrop", true);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL allow) override {
    record_["AllowExternalDrop"] = bool(allow);
    return S_OK;
  }

 private:
  Json& record_;
  ComPtr<WebView> view_;
};

#undef NOT_USED

// ---- The process's recorded state ----

struct View {
  // title is the parent window's title when the view was made; environment is the number, from 1,
  // of the environment that made it. view keeps the web view alive for the life of the process.
  std::string title;
  int environment;
  ComPtr<WebView> view;
};

// "environment" is the latest environment's record.
Json state = {{"environment", nullptr}, {"environments", 0}, {"views", Json::array()}, {"new_windows", Json::array()}};
// Records of views live in `state`; nlohmann keeps array elements in a vector, so views
// hold stable references into a list of their own.
std::vector<std::unique_ptr<Json>> view_records;
// Positions in this vector are the "index" used by commands and the "window" in new-window
// records. It grows in step with view_records, so full_state lists the records in the same order.
std::vector<View> views;

// WEBVIEW2_STANDIN_BROWSER_EXITS_AT_VIEW=<n>: the browser process dies when the n-th web
// view is asked for (0, or unset: never).
std::size_t browser_exits_at_view() {
  // A value that does not parse as a number gives 0 from wcstoul, which counts as never.
  wchar_t value[16] = L"";
  if (!GetEnvironmentVariableW(L"WEBVIEW2_STANDIN_BROWSER_EXITS_AT_VIEW", value, 16)) return 0;
  return std::wcstoul(value, nullptr, 10);
}

// The numbers of the environments whose browser process has exited.
std::vector<int> dead_environments;

// A linear search over the environments that have exited.
bool is_dead(int environment) {
  return std::ranges::find(dead_environments, environment) != dead_environments.end();
}

// Every web view of the environment is closed, then each hears that the browser process exited.
void browser_exits(int environment) {
  // A second exit of the same environment does nothing, so its views hear of it only once.
  if (is_dead(environment)) return;
  dead_environments.push_back(environment);
  // Every view dies before any handler runs, so a handler that reaches another view of that
  // environment finds it already closed. Views of other environments are untouched.
  std::vector<ComPtr<WebView>> taken;
  for (auto& v : views)
    if (v.environment == environment) taken.push_back(v.view);
  for (auto& view : taken) view->die();
  for (auto& view : taken) view->process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
}

class Environment final : public ComObject<ICoreWebView2Environment> {
 public:
  // number_ is the count of environments made so far, this one included.
  explicit Environment(int number) : number_(number) {}
  ~Environment() override {
    // Only the latest environment marks itself released, and that mark is what lets the export
    // make another.
    if (number_ == state["environments"]) state["environment"]["released"] = true;
  }
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    // A dead environment refuses at once, without calling the handler.
    if (is_dead(number_)) return CLOSED;
    wchar_t title[256] = L"";
    // At most 255 characters of the parent's title are read; commands later find views by this
    // title.
    GetWindowTextW(parent, title, 256);
    auto record = std::make_unique<Json>(Json{{"parent_title", to_utf8(title)}, {"environment", number_}});
    Json& r = *record;
    // The record gets a heap slot of its own before the view binds a reference to it.
    view_records.push_back(std::move(record));
    auto view = make<WebView>(r);
    views.push_back({to_utf8(title), number_, view});
    auto controller = make<Controller>(r, view);
    ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> done(handler);
    // views.size() counts the views of all environments, so n counts every web view the process
    // has asked for. Example: with n set to 2, the first controller arrives normally, and the
    // second request makes its environment exit.
    if (views.size() == browser_exits_at_view()) {
      // The browser process dies while the program waits for this controller: the web views
      // it has hear of it, and the controller fails.
      later([number = number_] { browser_exits(number); });
      // This completion is queued after browser_exits, so every view of that environment, this new
      // one included, is dead before the program hears E_ABORT.
      later([done] { done->Invoke(E_ABORT, nullptr); });
      return S_OK;
    }
    // The lambda's copy keeps the controller alive until the handler receives it.
    later([done, controller] { done->Invoke(S_OK, controller.Get()); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** response) override {
    // There is no dead check here, so responses can still be made after the browser process has
    // exited.
    auto made = make<Response>(content, status, text_of(reason), text_of(headers));
    *response = made.Detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override { return give("120.0.0.0", version); }
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler*,
                                                           EventRegistrationToken* token) override {
    // The handler is not kept, so this event never fires.
    token->value = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override { return S_OK; }

 private:
  int number_;
};

// Returns -1 for a view not made here.
int index_of(WebView* view) {
  for (std::size_t i = 0; i < views.size(); ++i)
    if (views[i].view.Get() == view) return int(i);
  return -1;
}

void load_new_window(ICoreWebView2* view, const std::string& uri, const std::string& title) {
  // The cast holds because put_NewWindow accepts only views found in views.
  static_cast<WebView*>(view)->navigate(uri, title);
}

HRESULT NewWindowArgs::put_NewWindow(ICoreWebView2* view) {
  // As the runtime: only once, with a web view of this process's environment that has not
  // loaded anything yet.
  WebView* ours = nullptr;
  for (auto& v : views)
    if (v.view.Get() == view) ours = v.view.Get();
  // Refuses a second window, a view this DLL did not make, and a view that has navigated, even if
  // that navigation was cancelled.
  if (window_ || !ours || ours->navigated()) return E_INVALIDARG;
  window_ = view;
  record()["window"] = index_of(ours);
  return S_OK;
}

Json full_state() {
  // The global state's "views" array stays empty; the copy gets every view's record appended in
  // order of creation.
  Json out = state;
  for (auto& record : view_records) out["views"].push_back(*record);
  return out;
}

const View* find_view(const Json& command) {
  // "index" wins over "view" when both are given, and an index out of range finds nothing.
  if (command.contains("index")) {
    std::size_t index = command["index"].get<std::size_t>();
    return index < views.size() ? &views[index] : nullptr;
  }
  std::string title = command.value("view", "");
  // The search starts from the newest view, so the latest view made for that title answers. A
  // command without "view" matches a parent with an empty title.
  for (auto v = views.rbegin(); v != views.rend(); ++v)
    if (v->title == title) return &*v;
  return nullptr;
}

Json run(const Json& command) {
  std::string what = command.value("do", "");
  // "state" needs no view; every other command fails with "no such view" when none is found.
  if (what == "state") return full_state();
  const View* found = find_view(command);
  if (!found) return {{"error", "no such view"}};
  WebView* view = found->view.Get();
  if (what == "navigation") return {{"cancel", view->navigate(command.value("uri", ""), command.value("title", ""))}};
  if (what == "resource") return {{"response", view->request(command.value("uri", ""))}};
  if (what == "message") return {{"posted", view->message(command.value("source", ""), command)}};
  if (what == "new-window") {
    // The request's record goes into the shared "new_windows" array of the global state.
    std::size_t request = view->new_window(command.value("uri", ""), command.value("title", ""),
                                           command.value("user", true), state["new_windows"]);
    return {{"request", request}};
  }
  if (what == "process-failed") {
    const int kind = command.value("kind", 0);
    // Kind 0 ends the whole environment through browser_exits. Any other kind fires only this
    // view's handlers and leaves the view alive.
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) browser_exits(found->environment);
    else view->process_failed(kind);
    return Json::object();
  }
  return {{"error", "unknown command"}};
}

LRESULT CALLBACK control_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == RUN_TASK) {
    // The unique_ptr takes back the function posted by later() and deletes it after it runs.
    std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lparam));
    (*task)();
    return 0;
  }
  if (message == WM_COPYDATA) {
    auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    // Parsing without exceptions marks bad JSON as discarded, which is answered FALSE with no
    // reply file written.
    Json command = Json::parse(std::string(static_cast<const char*>(data->lpData), data->cbData), nullptr, false);
    if (command.is_discarded()) return FALSE;
    Json reply = run(command);
    // The stream closes at the end of this statement, so the reply file is complete before TRUE
    // reaches the sender. Invalid UTF-8 in recorded text is replaced instead of throwing.
    std::ofstream(std::filesystem::path(to_wide(command.value("reply", "")))) << reply.dump(
        -1, ' ', false, Json::error_handler_t::replace);
    return TRUE;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

void open_control_window() {
  // Only one control window is made per process.
  if (control_window) return;
  WNDCLASSW wc{};
  wc.lpfnWndProc = control_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"WebView2StandIn";
  RegisterClassW(&wc);
  std::wstring title = L"webview2-standin-" + std::to_wstring(GetCurrentProcessId());
  // This is a top-level window without WS_VISIBLE rather than a message-only one, so a test can
  // find it with FindWindow by its class and title.
  control_window = CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, title.c_str(), 0, 0, 0, 0, 0, nullptr,
                                   nullptr, wc.hInstance, nullptr);
}

// Turns one string getter into text: "<failed>" when the getter fails, "<null>" when it gives no
// string, and otherwise its value, which is then freed with CoTaskMemFree.
std::string option(ICoreWebView2EnvironmentOptions* options, HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*get)(LPWSTR*)) {
  LPWSTR value = nullptr;
  if (FAILED((options->*get)(&value))) return "<failed>";
  if (!value) return "<null>";
  std::string out = to_utf8(value);
  CoTaskMemFree(value);
  return out;
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool check_running_instance, int runtime_type, PCWSTR user_data_folder, IUnknown* environment_options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  // The control window must exist before the first later() below.
  open_control_window();
  // data_folder_exists is checked at the time of this call.
  Json environment{{"check_running_instance", check_running_instance},
                   {"runtime_type", runtime_type},
                   {"user_data_folder", text_of(user_data_folder)},
                   {"data_folder_exists", user_data_folder && PathIsDirectoryW(user_data_folder)}};
  ComPtr<ICoreWebView2EnvironmentOptions> options;
  if (environment_options && SUCCEEDED(environment_options->QueryInterface(IID_PPV_ARGS(&options)))) {
    using O = ICoreWebView2EnvironmentOptions;
    environment["browser_arguments"] = option(options.Get(), &O::get_AdditionalBrowserArguments);
    environment["language"] = option(options.Get(), &O::get_Language);
    environment["target_version"] = option(options.Get(), &O::get_TargetCompatibleBrowserVersion);
    // sso stays TRUE if the getter leaves it unset.
    BOOL sso = TRUE;
    options->get_AllowSingleSignOnUsingOSPrimaryAccount(&sso);
    environment["single_sign_on"] = bool(sso);
  }
  // One at a time: a process may make another once the last is gone.
  if (state["environment"].is_object() && !state["environment"].contains("released")) {
    // The refused attempt is recorded under "environment_again" and its handler is never called;
    // the earlier environment stays recorded.
    environment["error"] = "a second environment";
    state["environment_again"] = environment;
    return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  }
  state["environment"] = environment;
  // The count after this increment is the new environment's number, so numbers start at 1.
  state["environments"] = state["environments"].get<int>() + 1;
  auto made = make<Environment>(state["environments"].get<int>());
  ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> done(handler);
  // The completion always comes on a later turn, never within this call.
  later([done, made] { done->Invoke(S_OK, made.Get()); });
  return S_OK;
}

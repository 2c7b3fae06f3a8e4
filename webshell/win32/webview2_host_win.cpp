// The WebView2 web view of a Win32 window.
//
// Supports: one controller and web view per window in the process's one environment;
// bounds, visibility (from the start: none in a window created hidden), moves and focus
// from the window; the settings the shell gives every web view;
// init scripts at document creation (main-frame-only ones in the top document only); the
// window's navigation handler for every top-level navigation, the first load included; new
// windows that pages ask for after a gesture of the user's, when the window's new-window
// handler admits them, as plain windows of ours without scripts or bridge; the asset origin
// served from the asset store; the page-command bridge over web messages; a transparent
// background; a dead renderer reloaded, a dead browser process reported and the program ended.
// Does not support: frame navigations through the handler (they are not the window's),
// permission prompts, dev tools. Downloads are the runtime's own.
#include "webshell/win32/webview2_host_win.h"

#include <shlwapi.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "webshell/app.h"
#include "webshell/win32/bridge_win.h"
#include "webshell/win32/com_win.h"
#include "webshell/win32/webview2_environment_win.h"
#include "webshell/win32/window_win.h"

namespace webshell::win32 {
namespace {

constexpr int EXIT_BROWSER_PROCESS_FAILED = 1;

// A script that runs at document creation in the top document only. It runs inside a block,
// so its top-level `var`s and functions still become the page's globals.
std::string top_document_only(const std::string& code) { return "if (window === window.top) {\n" + code + "\n}\n"; }

class WebView2Host final : public WebViewHost {
 public:
  WebView2Host(WindowCore& core, ComPtr<ICoreWebView2Environment> environment,
               ComPtr<ICoreWebView2Controller> controller, ComPtr<ICoreWebView2> view)
      : core_(core), environment_(std::move(environment)), controller_(std::move(controller)), view_(std::move(view)) {}
  ~WebView2Host() override { release(); }

  static Result<std::unique_ptr<WebViewHost>> create(HWND window, WindowCore& core, const WindowAttributes& attrs,
                                                     SharedEnvironment& environments);
  // The web view of a window that a page opened: it takes the request's page, which the
  // runtime loads into it.
  static Result<std::unique_ptr<WebViewHost>> create_opened(HWND window, WindowCore& core,
                                                            ComPtr<ICoreWebView2Environment> environment,
                                                            ICoreWebView2NewWindowRequestedEventArgs* request);

  void set_bounds(const RECT& client_area) override {
    if (controller_) controller_->put_Bounds(client_area);
  }
  void set_visible(bool visible) override {
    if (controller_) controller_->put_IsVisible(visible);
  }
  void focus() override {
    if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }
  void window_moved() override {
    // The runtime's own popups and dialogs, and accessibility, place themselves by it.
    if (controller_) controller_->NotifyParentWindowPositionChanged();
  }
  Result<void> navigate(const std::string& url) override {
    if (!view_) return fail("the web view is closed");
    HRESULT hr = view_->Navigate(to_wide(url).c_str());
    if (FAILED(hr)) return fail("cannot navigate to " + url + " (" + hresult_text(hr) + ")");
    return {};
  }
  std::string url() const override {
    LPWSTR source = nullptr;
    if (!view_ || FAILED(view_->get_Source(&source))) return {};
    return take_co_string(source);
  }
  void release() override;

 private:
  static Result<std::unique_ptr<WebView2Host>> make(HWND window, WindowCore& core,
                                                     ComPtr<ICoreWebView2Environment> environment);
  void apply_settings();
  Result<void> add_scripts(const std::vector<std::string>& scripts);
  Result<void> subscribe();
  HRESULT on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT on_new_window_requested(ICoreWebView2NewWindowRequestedEventArgs* args);
  HRESULT on_navigation_completed();
  HRESULT on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args);
  HRESULT on_process_failed(ICoreWebView2ProcessFailedEventArgs* args);

  WindowCore& core_;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
  EventRegistrationToken navigation_starting_{};
  EventRegistrationToken new_window_requested_{};
  EventRegistrationToken resource_requested_{};
  EventRegistrationToken message_received_{};
  EventRegistrationToken process_failed_{};
  EventRegistrationToken navigation_completed_{};
  // A window that a page opened, which takes its page's title.
  HWND opened_window_ = nullptr;
};

// What the runtime reports to a completion handler, kept alive by the handler itself in
// case it answers after we stopped waiting.
struct ControllerOutcome {
  bool answered = false;
  HRESULT error = E_FAIL;
  ComPtr<ICoreWebView2Controller> controller;
};

// A controller and web view for the window, filling it, with the shell's settings.
Result<std::unique_ptr<WebView2Host>> WebView2Host::make(HWND window, WindowCore& core,
                                                         ComPtr<ICoreWebView2Environment> environment) {
  auto outcome = std::make_shared<ControllerOutcome>();
  auto handler = make_callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      [outcome](HRESULT error, ICoreWebView2Controller* controller) {
        outcome->answered = true;
        outcome->error = error;
        outcome->controller = controller;
        return S_OK;
      });
  HRESULT started = environment->CreateCoreWebView2Controller(window, handler.Get());
  if (FAILED(started)) return fail("cannot create the web view (" + hresult_text(started) + ")");
  if (auto waited = pump_messages_until([&] { return outcome->answered; }); !waited)
    return std::unexpected(waited.error());
  if (FAILED(outcome->error) || !outcome->controller)
    return fail("cannot create the web view (" + hresult_text(FAILED(outcome->error) ? outcome->error : E_POINTER) + ")");
  ComPtr<ICoreWebView2> view;
  if (HRESULT hr = outcome->controller->get_CoreWebView2(&view); FAILED(hr) || !view)
    return fail("the web view has no page (" + hresult_text(FAILED(hr) ? hr : E_POINTER) + ")");

  auto host = std::make_unique<WebView2Host>(core, std::move(environment), outcome->controller, view);
  RECT client{};
  GetClientRect(window, &client);
  host->set_bounds(client);
  // A web view is visible until told otherwise: one in a window created hidden would draw
  // its pages for nobody until the window is first shown.
  host->set_visible(IsWindowVisible(window) && !IsIconic(window));
  host->apply_settings();
  return host;
}

Result<std::unique_ptr<WebViewHost>> WebView2Host::create(HWND window, WindowCore& core,
                                                          const WindowAttributes& attrs,
                                                          SharedEnvironment& environments) {
  App app = core.app().handle();
  auto data_folder = app.local_app_folder();
  if (!data_folder) return std::unexpected(data_folder.error());
  auto environment = environments.get(*data_folder, to_wide(app.context().config.product_name));
  if (!environment) return std::unexpected(environment.error());
  auto made = make(window, core, *environment);
  if (!made) return std::unexpected(made.error());
  auto& host = *made;
  if (attrs.transparent) {
    ComPtr<ICoreWebView2Controller2> controller2;
    // Alpha 0 lets the desktop show where the page paints nothing (the runtime takes 0 or 255).
    if (SUCCEEDED(host->controller_.As(&controller2))) controller2->put_DefaultBackgroundColor({0, 0, 0, 0});
  }
  std::vector<std::string> scripts;
  for (auto& script : attrs.init_scripts)
    scripts.push_back(script.main_frame_only ? top_document_only(script.code) : script.code);
  scripts.push_back(web_message_bridge_script());
  if (auto added = host->add_scripts(scripts); !added) return std::unexpected(added.error());
  if (auto subscribed = host->subscribe(); !subscribed) return std::unexpected(subscribed.error());

  std::string start =
      attrs.url.kind == WebviewUrl::Kind::App ? core.app().asset_origin().url(attrs.url.value) : attrs.url.value;
  if (auto navigated = host->navigate(start); !navigated) return std::unexpected(navigated.error());
  return std::unique_ptr<WebViewHost>(std::move(host));
}

Result<std::unique_ptr<WebViewHost>> WebView2Host::create_opened(HWND window, WindowCore& core,
                                                                 ComPtr<ICoreWebView2Environment> environment,
                                                                 ICoreWebView2NewWindowRequestedEventArgs* request) {
  auto made = make(window, core, std::move(environment));
  if (!made) return std::unexpected(made.error());
  auto& host = *made;
  host->opened_window_ = window;
  // No scripts and no bridge. The runtime takes the view before the handlers that are to
  // see its page's requests.
  if (HRESULT hr = request->put_NewWindow(host->view_.Get()); FAILED(hr))
    return fail("cannot give the page its window (" + hresult_text(hr) + ")");
  if (auto subscribed = host->subscribe(); !subscribed) return std::unexpected(subscribed.error());
  return std::unique_ptr<WebViewHost>(std::move(host));
}

void WebView2Host::apply_settings() {
  ComPtr<ICoreWebView2Settings> settings;
  if (FAILED(view_->get_Settings(&settings)) || !settings) return;
  settings->put_AreDevToolsEnabled(FALSE);
  settings->put_AreDefaultContextMenusEnabled(TRUE);
  settings->put_IsStatusBarEnabled(FALSE);
  settings->put_IsZoomControlEnabled(FALSE);
  settings->put_IsScriptEnabled(TRUE);
  // The newer settings exist only in newer runtimes; an older one keeps its defaults.
  ComPtr<ICoreWebView2Settings4> settings4;
  if (SUCCEEDED(settings.As(&settings4))) settings4->put_IsGeneralAutofillEnabled(TRUE);
  ComPtr<ICoreWebView2Settings5> settings5;
  if (SUCCEEDED(settings.As(&settings5))) settings5->put_IsPinchZoomEnabled(FALSE);
  ComPtr<ICoreWebView2Settings6> settings6;
  if (SUCCEEDED(settings.As(&settings6))) settings6->put_IsSwipeNavigationEnabled(FALSE);
  ComPtr<ICoreWebView2Settings9> settings9;
  if (SUCCEEDED(settings.As(&settings9))) settings9->put_IsNonClientRegionSupportEnabled(TRUE);
}

Result<void> WebView2Host::add_scripts(const std::vector<std::string>& scripts) {
  // The runtime runs the scripts in the order they were added, but promises a script only
  // to the documents that start after it has answered for it: the first page waits for
  // every answer. The scripts' ids are not kept, since none is ever removed.
  struct Answers {
    std::size_t count = 0;
    HRESULT error = S_OK;
  };
  auto answers = std::make_shared<Answers>();
  for (auto& code : scripts) {
    auto done = make_callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
        [answers](HRESULT error, LPCWSTR) {
          ++answers->count;
          if (FAILED(error) && SUCCEEDED(answers->error)) answers->error = error;
          return S_OK;
        });
    HRESULT hr = view_->AddScriptToExecuteOnDocumentCreated(to_wide(code).c_str(), done.Get());
    if (FAILED(hr)) return fail("cannot add an initialization script (" + hresult_text(hr) + ")");
  }
  if (auto waited = pump_messages_until([&] { return answers->count == scripts.size(); }); !waited)
    return std::unexpected(waited.error());
  if (FAILED(answers->error)) return fail("cannot add an initialization script (" + hresult_text(answers->error) + ")");
  return {};
}

Result<void> WebView2Host::subscribe() {
  const AssetOrigin& origin = core_.app().asset_origin();
  HRESULT results[] = {
      view_->add_NavigationStarting(make_callback<ICoreWebView2NavigationStartingEventHandler>(
                                        [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                                          return on_navigation_starting(args);
                                        }).Get(),
                                    &navigation_starting_),
      view_->add_NewWindowRequested(make_callback<ICoreWebView2NewWindowRequestedEventHandler>(
                                        [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                                          return on_new_window_requested(args);
                                        }).Get(),
                                    &new_window_requested_),
      view_->AddWebResourceRequestedFilter(to_wide(origin.url("*")).c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL),
      view_->add_WebResourceRequested(make_callback<ICoreWebView2WebResourceRequestedEventHandler>(
                                          [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                                            return on_resource_requested(args);
                                          }).Get(),
                                      &resource_requested_),
      // A window that a page opened has no page commands.
      core_.attributes().opener.empty()
          ? view_->add_WebMessageReceived(
                make_callback<ICoreWebView2WebMessageReceivedEventHandler>(
                    [this](ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) {
                      answer_web_message(core_, sender, args);
                      return S_OK;
                    }).Get(),
                &message_received_)
          : S_OK,
      view_->add_ProcessFailed(make_callback<ICoreWebView2ProcessFailedEventHandler>(
                                   [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                                     return on_process_failed(args);
                                   }).Get(),
                               &process_failed_),
      opened_window_ ? view_->add_NavigationCompleted(
                           make_callback<ICoreWebView2NavigationCompletedEventHandler>(
                               [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) {
                                 return on_navigation_completed();
                               }).Get(),
                           &navigation_completed_)
                     : S_OK,
  };
  for (HRESULT hr : results)
    if (FAILED(hr)) return fail("cannot listen to the web view (" + hresult_text(hr) + ")");
  return {};
}

HRESULT WebView2Host::on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
  LPWSTR uri = nullptr;
  if (FAILED(args->get_Uri(&uri))) return S_OK;
  if (!core_.decide_navigation(take_co_string(uri))) args->put_Cancel(TRUE);
  return S_OK;
}

// Makes the window a page asked for and hands its web view to the request, or refuses the
// request when that cannot be done; either way the runtime may go on.
void open_requested_window(const WeakWindow& opener, const Url& address, ComPtr<ICoreWebView2Environment> environment,
                           ComPtr<ICoreWebView2NewWindowRequestedEventArgs> request,
                           ComPtr<ICoreWebView2Deferral> deferral) {
  Result<Window> opened = fail("the window that asked for it is gone");
  if (auto window = opener.lock(); window && !window->core().destroyed()) {
    WindowCore& core = window->core();
    opened = core.app().add_opened_window(core, address, [&](WindowCore& made, const WindowAttributes& attrs) {
      return create_native_window(made, attrs, [&](HWND hwnd, WindowCore& owner, const WindowAttributes&) {
        return WebView2Host::create_opened(hwnd, owner, environment, request.Get());
      });
    });
  }
  if (!opened) request->put_Handled(TRUE);
  deferral->Complete();
}

// The runtime blocks no popups itself, and a window of its own would be beyond the
// navigation policy's reach. So a request that no click or key press of the user's started
// opens nothing, as in a browser; one the window's handler refuses opens nothing either (an
// outside address has gone to the browser); any other opens a window of ours.
HRESULT WebView2Host::on_new_window_requested(ICoreWebView2NewWindowRequestedEventArgs* args) {
  BOOL user_initiated = FALSE;
  LPWSTR uri = nullptr;
  if (FAILED(args->get_IsUserInitiated(&user_initiated)) || !user_initiated || FAILED(args->get_Uri(&uri))) {
    args->put_Handled(TRUE);
    return S_OK;
  }
  auto address = core_.decide_new_window(take_co_string(uri));
  auto opener = core_.app().window(core_.label());
  ComPtr<ICoreWebView2Deferral> deferral;
  if (!address || !opener || FAILED(args->GetDeferral(&deferral)) || !deferral) {
    args->put_Handled(TRUE);
    return S_OK;
  }
  // Making a web view waits for the runtime, which must not happen inside one of its
  // events: the window is made once this handler has returned, the request held meanwhile.
  ComPtr<ICoreWebView2NewWindowRequestedEventArgs> request(args);
  const bool posted = post_to_loop(
      [opener = opener->weak(), address = *address, environment = environment_, request, deferral] {
        open_requested_window(opener, address, environment, request, deferral);
      });
  if (!posted) {
    args->put_Handled(TRUE);
    deferral->Complete();
  }
  return S_OK;
}

// As a browser's window, it bears its page's title. (Titles a page sets later are not
// followed: the event for them is not among the runtime's interfaces declared here.)
HRESULT WebView2Host::on_navigation_completed() {
  LPWSTR title = nullptr;
  if (FAILED(view_->get_DocumentTitle(&title)) || !title) return S_OK;
  SetWindowTextW(opened_window_, title);
  CoTaskMemFree(title);
  return S_OK;
}

HRESULT WebView2Host::on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  LPWSTR uri = nullptr;
  if (FAILED(args->get_Request(&request)) || !request || FAILED(request->get_Uri(&uri))) return S_OK;
  auto url = Url::parse(take_co_string(uri));
  const AssetOrigin& origin = core_.app().asset_origin();
  // Only the asset origin is ours; anything else the filter let through goes to the network.
  if (!url || url->scheme() != origin.scheme || url->host() != origin.host) return S_OK;

  std::optional<AssetResponse> asset;
  if (const auto& assets = core_.app().context().assets) asset = serve_asset_request(*assets, url->path());
  ComPtr<IStream> content;
  if (asset) {
    if (IStream* stream = SHCreateMemStream(asset->body.data(), UINT(asset->body.size())))
      content = adopt<IStream>(stream);
  }
  std::wstring headers = asset ? L"Content-Type: " + to_wide(asset->content_type) : L"";
  ComPtr<ICoreWebView2WebResourceResponse> response;
  HRESULT hr = environment_->CreateWebResourceResponse(content.Get(), asset ? 200 : 404,
                                                       asset ? L"OK" : L"Not Found", headers.c_str(), &response);
  if (SUCCEEDED(hr)) args->put_Response(response.Get());
  return S_OK;
}

HRESULT WebView2Host::on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
  if (FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      // The page is gone or stuck: load it again rather than leave a dead window.
      view_->Reload();
      break;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED: {
      // Every web view of the process went with it; each window hears of it once.
      static bool reported = false;
      if (reported) break;
      reported = true;
      std::fputs("the web view's browser process ended; the program exits\n", stderr);
      std::fflush(stderr);
      core_.app().handle().request_exit(EXIT_BROWSER_PROCESS_FAILED);
      break;
    }
    default:
      // Frames, helpers and the GPU process: the runtime recovers from these itself.
      break;
  }
  return S_OK;
}

void WebView2Host::release() {
  if (view_) {
    view_->remove_NavigationStarting(navigation_starting_);
    view_->remove_NewWindowRequested(new_window_requested_);
    view_->remove_WebResourceRequested(resource_requested_);
    view_->remove_WebMessageReceived(message_received_);
    view_->remove_ProcessFailed(process_failed_);
    if (opened_window_) view_->remove_NavigationCompleted(navigation_completed_);
    view_.Reset();
  }
  if (controller_) {
    controller_->Close();
    controller_.Reset();
  }
  environment_.Reset();
}

}  // namespace

WebViewHostFactory webview2_host_factory() {
  // The factory holds the environment: the backend drops it at the end of its loop.
  auto environment = std::make_shared<SharedEnvironment>();
  return [environment](HWND window, WindowCore& core, const WindowAttributes& attrs) {
    return WebView2Host::create(window, core, attrs, *environment);
  };
}

}  // namespace webshell::win32

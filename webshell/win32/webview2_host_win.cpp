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
// background; no drops from outside in a window whose drops the shell takes (runtimes that
// offer the setting); a dead renderer reloaded; a dead browser process made again (a new
// environment and web views, each window back at the page its restart rule gives), and given
// up with an error dialog and the exit path when it dies again within
// BROWSER_RESTART_INTERVAL.
// Does not support: frame navigations through the handler (they are not the window's),
// permission prompts, dev tools; same-document address changes (history API) are not
// followed for a restart, which goes back to the last loaded document; a window a page opened
// is not made again after the browser process died (its page was the dead process's), it
// stays empty until closed. Downloads are the runtime's own.
#include "webshell/win32/webview2_host_win.h"

#include <shlwapi.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "webshell/app.h"
#include "webshell/win32/bridge_win.h"
#include "webshell/win32/com_win.h"
#include "webshell/win32/webview2_environment_win.h"
#include "webshell/win32/window_win.h"

namespace webshell::win32 {
namespace {

// A script that runs at document creation in the top document only. It runs inside a block,
// so its top-level `var`s and functions still become the page's globals.
std::string top_document_only(const std::string& code) { return "if (window === window.top) {\n" + code + "\n}\n"; }

class WebView2Host;

// The runtime's browser process as the web views of this program share it: one
// environment, the web views made in it, and what follows when the process dies. Every
// death starts a new generation; the web views and the environment of an older one are dead.
class BrowserProcess : public std::enable_shared_from_this<BrowserProcess> {
 public:
  explicit BrowserProcess(WebViewClock clock) : clock_(std::move(clock)) {}

  unsigned generation() const { return generation_; }
  bool leaving() const { return leaving_; }
  void add(WebView2Host* host) { hosts_.push_back(host); }
  void remove(WebView2Host* host) { std::erase(hosts_, host); }

  // The environment of the living process, made (after what the dead one left is let go)
  // when there is none.
  Result<ComPtr<ICoreWebView2Environment>> environment(const App& app);
  // A web view of `generation` heard that the process exited: the web views are made again
  // or, when it died within BROWSER_RESTART_INTERVAL of the last restart, the program ends.
  void exited(unsigned generation);
  // Makes every web view the dead process took again.
  void restart();
  // Once: the error dialog, then the exit path with code 0.
  void leave();

  // Around each making of a web view, which runs the message loop: a restart that comes
  // meanwhile waits until it is done.
  void making_started() { ++making_; }
  void making_done();

 private:
  // Lets go of what belongs to a dead process: its web views and its environment.
  void drop_dead();
  void post(void (BrowserProcess::*step)());

  WebViewClock clock_;
  std::optional<WeakApp> app_;
  SharedEnvironment environment_;
  unsigned environment_generation_ = 0;
  unsigned generation_ = 0;
  std::optional<std::chrono::steady_clock::time_point> last_restart_;
  std::vector<WebView2Host*> hosts_;
  int making_ = 0;
  bool restart_waiting_ = false;
  bool leaving_ = false;
  bool left_ = false;
};

class WebView2Host final : public WebViewHost {
 public:
  WebView2Host(HWND window, WindowCore& core, const std::shared_ptr<BrowserProcess>& browser)
      : window_(window), core_(core), browser_(browser) {
    browser->add(this);
  }
  ~WebView2Host() override { release(); }

  static Result<std::unique_ptr<WebViewHost>> create(HWND window, WindowCore& core, const WindowAttributes& attrs,
                                                     const std::shared_ptr<BrowserProcess>& browser);
  // The web view of a window that a page opened, in the opener's environment: it takes the
  // request's page, which the runtime loads into it.
  static Result<std::unique_ptr<WebViewHost>> create_opened(HWND window, WindowCore& core,
                                                            const std::shared_ptr<BrowserProcess>& browser,
                                                            unsigned generation,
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
  // While the web view cannot say (it is dead, or being made again), the page it last
  // loaded.
  std::string url() const override {
    LPWSTR source = nullptr;
    if (!view_ || FAILED(view_->get_Source(&source))) return last_url_;
    return take_co_string(source);
  }
  // At exit: the web view goes for good, and is never made again.
  void release() override {
    detach();
    if (auto browser = browser_.lock()) browser->remove(this);
    browser_.reset();
  }

  // Makes the controller and web view in the living browser process and loads `address`;
  // on failure nothing of it is kept.
  Result<void> attach(const std::string& address);
  // Lets go of the controller, the web view and the environment.
  void detach();
  // A web view the dead process took, waiting to be made again. A window a page opened is not
  // made again: its page belonged to the dead process.
  bool waiting() const { return !opened_ && !view_ && !making_; }
  // Holds a web view of a process older than `generation`.
  bool holds_dead(unsigned generation) const { return view_ && !making_ && generation_ != generation; }
  // Where the window starts again: its restart rule, given the page it last showed.
  std::string restart_address() const { return address_of(core_.restart_address(url())); }

 private:
  std::string address_of(const WebviewUrl& url) const {
    return url.kind == WebviewUrl::Kind::App ? core_.app().asset_origin().url(url.value) : url.value;
  }
  // Runs `make` as the making of this web view, which the browser process's restart waits for.
  template <class Make>
  Result<void> making(Make&& make);
  Result<void> make(BrowserProcess& browser, const std::string& address);
  // The controller and web view in `environment`, filling the window, with the shell's settings.
  Result<void> make_view(ComPtr<ICoreWebView2Environment> environment, unsigned generation);
  void apply_settings();
  Result<void> add_scripts(const std::vector<std::string>& scripts);
  Result<void> subscribe();
  void remember_address();
  HRESULT on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT on_new_window_requested(ICoreWebView2NewWindowRequestedEventArgs* args);
  HRESULT on_navigation_completed();
  HRESULT on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args);
  HRESULT on_process_failed(ICoreWebView2ProcessFailedEventArgs* args);

  HWND window_;
  WindowCore& core_;
  std::weak_ptr<BrowserProcess> browser_;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
  unsigned generation_ = 0;  // of the browser process the web view lives in
  bool making_ = false;
  // A window that a page opened: no scripts, no bridge, and it takes its page's title.
  bool opened_ = false;
  // The page the web view last loaded; a dead web view cannot tell.
  std::string last_url_;
  EventRegistrationToken navigation_starting_{};
  EventRegistrationToken navigation_completed_{};
  EventRegistrationToken new_window_requested_{};
  EventRegistrationToken resource_requested_{};
  EventRegistrationToken message_received_{};
  EventRegistrationToken process_failed_{};
};

// ---- BrowserProcess ----

Result<ComPtr<ICoreWebView2Environment>> BrowserProcess::environment(const App& app) {
  app_ = app.weak();
  drop_dead();
  auto data_folder = app.local_app_folder();
  if (!data_folder) return std::unexpected(data_folder.error());
  auto environment = environment_.get(*data_folder, to_wide(app.context().config.product_name));
  if (environment) environment_generation_ = generation_;
  return environment;
}

void BrowserProcess::drop_dead() {
  for (WebView2Host* host : hosts_)
    if (host->holds_dead(generation_)) host->detach();
  if (environment_generation_ != generation_) environment_.reset();
}

void BrowserProcess::exited(unsigned generation) {
  // Every web view of the process hears of its death: the first report counts.
  if (generation != generation_ || leaving_) return;
  ++generation_;
  const auto now = clock_();
  if (last_restart_ && now - *last_restart_ < BROWSER_RESTART_INTERVAL) {
    leaving_ = true;
    post(&BrowserProcess::leave);
    return;
  }
  last_restart_ = now;
  post(&BrowserProcess::restart);
}

void BrowserProcess::post(void (BrowserProcess::*step)()) {
  // Not inside the runtime's event: the step runs the message loop and may end the program.
  post_to_loop([self = weak_from_this(), step] {
    if (auto live = self.lock()) ((*live).*step)();
  });
}

void BrowserProcess::restart() {
  if (leaving_) return;
  if (making_ > 0) {
    restart_waiting_ = true;
    return;
  }
  drop_dead();
  const unsigned generation = generation_;
  for (;;) {
    auto waiting = std::ranges::find_if(hosts_, [](WebView2Host* host) { return host->waiting(); });
    if (waiting == hosts_.end()) return;
    WebView2Host* host = *waiting;
    if (host->attach(host->restart_address())) continue;
    // Dead again meanwhile: that death has decided what comes next.
    if (generation_ != generation) return;
    leave();
    return;
  }
}

void BrowserProcess::making_done() {
  if (--making_ > 0 || !restart_waiting_) return;
  restart_waiting_ = false;
  post(&BrowserProcess::restart);
}

void BrowserProcess::leave() {
  leaving_ = true;
  if (left_) return;
  left_ = true;
  auto app = app_ ? app_->lock() : std::nullopt;
  if (!app) return;
  show_runtime_error(to_wide(app->context().config.product_name), RUNTIME_FAILED_TEXT);
  app->request_exit(0);
}

// ---- WebView2Host ----

// What the runtime reports to a completion handler, kept alive by the handler itself in
// case it answers after we stopped waiting.
struct ControllerOutcome {
  bool answered = false;
  HRESULT error = E_FAIL;
  ComPtr<ICoreWebView2Controller> controller;
};

Result<std::unique_ptr<WebViewHost>> WebView2Host::create(HWND window, WindowCore& core,
                                                          const WindowAttributes& attrs,
                                                          const std::shared_ptr<BrowserProcess>& browser) {
  auto host = std::make_unique<WebView2Host>(window, core, browser);
  const std::string start = host->address_of(attrs.url);
  for (;;) {
    const unsigned generation = browser->generation();
    auto attached = host->attach(start);
    if (attached) return std::unique_ptr<WebViewHost>(std::move(host));
    if (browser->generation() == generation) return std::unexpected(attached.error());
    // The browser process died while this web view was made: make it in the next one,
    // unless the process is given up.
    if (browser->leaving()) {
      browser->leave();
      return std::unexpected(attached.error());
    }
  }
}

template <class Make>
Result<void> WebView2Host::making(Make&& make) {
  auto browser = browser_.lock();
  if (!browser) return fail("the web view has been released");
  making_ = true;
  browser->making_started();
  auto made = make(*browser);
  if (!made) detach();
  making_ = false;
  browser->making_done();
  return made;
}

Result<void> WebView2Host::attach(const std::string& address) {
  return making([&](BrowserProcess& browser) { return make(browser, address); });
}

Result<std::unique_ptr<WebViewHost>> WebView2Host::create_opened(HWND window, WindowCore& core,
                                                                 const std::shared_ptr<BrowserProcess>& browser,
                                                                 unsigned generation,
                                                                 ComPtr<ICoreWebView2Environment> environment,
                                                                 ICoreWebView2NewWindowRequestedEventArgs* request) {
  auto host = std::make_unique<WebView2Host>(window, core, browser);
  host->opened_ = true;
  auto made = host->making([&](BrowserProcess&) -> Result<void> {
    if (auto view = host->make_view(std::move(environment), generation); !view) return view;
    // No scripts and no bridge. The runtime takes the view before the handlers that are to
    // see its page's requests.
    if (HRESULT hr = request->put_NewWindow(host->view_.Get()); FAILED(hr))
      return fail("cannot give the page its window (" + hresult_text(hr) + ")");
    return host->subscribe();
  });
  if (!made) return std::unexpected(made.error());
  return std::unique_ptr<WebViewHost>(std::move(host));
}

Result<void> WebView2Host::make_view(ComPtr<ICoreWebView2Environment> environment, unsigned generation) {
  auto outcome = std::make_shared<ControllerOutcome>();
  auto handler = make_callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      [outcome](HRESULT error, ICoreWebView2Controller* controller) {
        outcome->answered = true;
        outcome->error = error;
        outcome->controller = controller;
        return S_OK;
      });
  HRESULT started = environment->CreateCoreWebView2Controller(window_, handler.Get());
  if (FAILED(started)) return fail("cannot create the web view (" + hresult_text(started) + ")");
  if (auto waited = pump_messages_until([&] { return outcome->answered; }); !waited)
    return std::unexpected(waited.error());
  if (FAILED(outcome->error) || !outcome->controller)
    return fail("cannot create the web view (" + hresult_text(FAILED(outcome->error) ? outcome->error : E_POINTER) + ")");
  ComPtr<ICoreWebView2> view;
  if (HRESULT hr = outcome->controller->get_CoreWebView2(&view); FAILED(hr) || !view)
    return fail("the web view has no page (" + hresult_text(FAILED(hr) ? hr : E_POINTER) + ")");

  environment_ = std::move(environment);
  controller_ = outcome->controller;
  view_ = view;
  generation_ = generation;
  RECT client{};
  GetClientRect(window_, &client);
  set_bounds(client);
  // A web view is visible until told otherwise: one in a window created hidden would draw
  // its pages for nobody until the window is first shown.
  set_visible(IsWindowVisible(window_) && !IsIconic(window_));
  apply_settings();
  return {};
}

Result<void> WebView2Host::make(BrowserProcess& browser, const std::string& address) {
  auto environment = browser.environment(core_.app().handle());
  if (!environment) return std::unexpected(environment.error());
  if (auto view = make_view(*environment, browser.generation()); !view) return view;
  const WindowAttributes& attrs = core_.attributes();
  if (attrs.transparent) {
    ComPtr<ICoreWebView2Controller2> controller2;
    // Alpha 0 lets the desktop show where the page paints nothing (the runtime takes 0 or 255).
    if (SUCCEEDED(controller_.As(&controller2))) controller2->put_DefaultBackgroundColor({0, 0, 0, 0});
  }
  if (attrs.drag_drop_handler) {
    // The shell takes this window's drops (see window_win.cpp); a drop from outside that still
    // reached the web view is refused rather than shown or navigated to. Older runtimes lack it.
    ComPtr<ICoreWebView2Controller4> controller4;
    if (SUCCEEDED(controller_.As(&controller4))) controller4->put_AllowExternalDrop(FALSE);
  }
  std::vector<std::string> scripts;
  for (auto& script : attrs.init_scripts)
    scripts.push_back(script.main_frame_only ? top_document_only(script.code) : script.code);
  scripts.push_back(web_message_bridge_script());
  if (auto added = add_scripts(scripts); !added) return std::unexpected(added.error());
  if (auto subscribed = subscribe(); !subscribed) return std::unexpected(subscribed.error());
  return navigate(address);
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
      view_->add_NavigationCompleted(make_callback<ICoreWebView2NavigationCompletedEventHandler>(
                                         [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) {
                                           return on_navigation_completed();
                                         }).Get(),
                                     &navigation_completed_),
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
      opened_ ? S_OK
              : view_->add_WebMessageReceived(
                    make_callback<ICoreWebView2WebMessageReceivedEventHandler>(
                        [this](ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) {
                          answer_web_message(core_, sender, args);
                          return S_OK;
                        }).Get(),
                    &message_received_),
      view_->add_ProcessFailed(make_callback<ICoreWebView2ProcessFailedEventHandler>(
                                   [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                                     return on_process_failed(args);
                                   }).Get(),
                               &process_failed_),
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
void open_requested_window(const WeakWindow& opener, const Url& address, const std::shared_ptr<BrowserProcess>& browser,
                           unsigned generation, ComPtr<ICoreWebView2Environment> environment,
                           ComPtr<ICoreWebView2NewWindowRequestedEventArgs> request,
                           ComPtr<ICoreWebView2Deferral> deferral) {
  Result<Window> opened = fail("the window that asked for it is gone");
  if (auto window = opener.lock(); window && !window->core().destroyed()) {
    WindowCore& core = window->core();
    opened = core.app().add_opened_window(core, address, [&](WindowCore& made, const WindowAttributes& attrs) {
      return create_native_window(made, attrs, [&](HWND hwnd, WindowCore& owner, const WindowAttributes&) {
        return WebView2Host::create_opened(hwnd, owner, browser, generation, environment, request.Get());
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
  auto browser = browser_.lock();
  ComPtr<ICoreWebView2Deferral> deferral;
  if (!address || !opener || !browser || FAILED(args->GetDeferral(&deferral)) || !deferral) {
    args->put_Handled(TRUE);
    return S_OK;
  }
  // Making a web view waits for the runtime, which must not happen inside one of its
  // events: the window is made once this handler has returned, the request held meanwhile.
  ComPtr<ICoreWebView2NewWindowRequestedEventArgs> request(args);
  const bool posted = post_to_loop(
      [opener = opener->weak(), address = *address, browser, generation = generation_, environment = environment_,
       request, deferral] { open_requested_window(opener, address, browser, generation, environment, request, deferral); });
  if (!posted) {
    args->put_Handled(TRUE);
    deferral->Complete();
  }
  return S_OK;
}

HRESULT WebView2Host::on_navigation_completed() {
  remember_address();
  // A window a page opened bears its page's title, as a browser's window does. (Titles a
  // page sets later are not followed: the event for them is not among the runtime's
  // interfaces declared here.)
  LPWSTR title = nullptr;
  if (!opened_ || FAILED(view_->get_DocumentTitle(&title)) || !title) return S_OK;
  SetWindowTextW(window_, title);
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

void WebView2Host::remember_address() {
  LPWSTR source = nullptr;
  if (!view_ || FAILED(view_->get_Source(&source))) return;
  if (std::string address = take_co_string(source); !address.empty()) last_url_ = std::move(address);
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
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      // Every web view of the process went with it.
      remember_address();
      if (auto browser = browser_.lock()) browser->exited(generation_);
      break;
    default:
      // Frames, helpers and the GPU process: the runtime recovers from these itself.
      break;
  }
  return S_OK;
}

void WebView2Host::detach() {
  if (view_) {
    view_->remove_NavigationStarting(navigation_starting_);
    view_->remove_NavigationCompleted(navigation_completed_);
    view_->remove_NewWindowRequested(new_window_requested_);
    view_->remove_WebResourceRequested(resource_requested_);
    view_->remove_WebMessageReceived(message_received_);
    view_->remove_ProcessFailed(process_failed_);
    view_.Reset();
  }
  if (controller_) {
    controller_->Close();
    controller_.Reset();
  }
  environment_.Reset();
}

}  // namespace

WebViewHostFactory webview2_host_factory(WebViewClock clock) {
  // The factory holds the environment: the backend drops it at the end of its loop.
  auto browser = std::make_shared<BrowserProcess>(std::move(clock));
  return [browser](HWND window, WindowCore& core, const WindowAttributes& attrs) {
    return WebView2Host::create(window, core, attrs, browser);
  };
}

}  // namespace webshell::win32

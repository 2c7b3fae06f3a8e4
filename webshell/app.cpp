/*
 * Implements the application core and the handles that reach it. AppCore owns the context,
 * backend, plugins, setup function and the windows keyed by label, along with their creation
 * order. App, Window, WeakApp and WeakWindow hold shared or weak pointers to a core and mostly
 * forward to its backend. Builder::build makes the core, stores a weak self pointer so the core
 * can hand out App handles, then initializes each plugin in turn. ready() then runs the plugins'
 * Ready events, asset preparation and setup, exactly once. Exit notifies plugins once and then
 * hides and releases every native window that is still alive.
 */
#include "webshell/app.h"

#include <cstdlib>

#include "webshell/paths.h"

namespace webshell {

// ---- WindowCore ----

bool WindowCore::emit(WindowEvent& event) {
  // Copy: a listener may register another one while we walk the list.
  auto listeners = listeners_;
  // Listeners run before plugins; because the list is a copy, a listener added during this
  // dispatch first hears the next event.
  for (auto& listener : listeners) listener(event);
  // Plugins hear the event only while the window still resolves. destroyed_ is set below, so
  // plugins still receive the Destroyed event itself.
  if (auto window = app_.window(label())) {
    for (auto& plugin : app_.plugins()) plugin->on_window_event(*window, event);
  }
  // The native window is gone: a later lookup or the exit clean-up must not reach it.
  if (event.kind() == WindowEventKind::Destroyed) destroyed_ = true;
  // Returns false only for a CloseRequested event that some listener or plugin prevented.
  return !(event.kind() == WindowEventKind::CloseRequested && event.close_prevented());
}

bool WindowCore::decide_navigation(std::string_view url_text) {
  auto url = Url::parse(url_text);
  // An address that does not parse is never let through unchecked.
  if (!url) return false;
  // With no handler every parsed address is allowed; otherwise the handler's answer decides.
  if (!attrs_.navigation_handler) return true;
  return attrs_.navigation_handler(*url);
}

WebviewUrl WindowCore::restart_address(std::string_view last_url_text) const {
  std::optional<Url> last;
  if (auto parsed = Url::parse(last_url_text)) last = std::move(*parsed);
  // The custom function receives the last address, or nullopt if it did not parse. Without one,
  // the last page reloads, or the window's first address is used when the last one cannot be
  // parsed.
  if (attrs_.restart_address) return attrs_.restart_address(last);
  return last ? WebviewUrl::external(*last) : attrs_.url;
}

std::optional<Url> WindowCore::decide_new_window(std::string_view url_text) {
  // With no handler, every new-window request is declined without parsing.
  if (!attrs_.new_window_handler) return std::nullopt;
  // An empty address is treated as about:blank; the URL is returned only if it parses and the
  // handler accepts it.
  auto url = Url::parse(url_text.empty() ? "about:blank" : url_text);
  if (!url || !attrs_.new_window_handler(*url)) return std::nullopt;
  return std::move(*url);
}

// ---- AppCore ----

AppCore::AppCore(AppContext context, std::unique_ptr<Backend> backend, AssetOrigin origin,
                 std::vector<std::unique_ptr<Plugin>> plugins, SetupFn setup)
    : context_(std::move(context)),
      backend_(std::move(backend)),
      origin_(std::move(origin)),
      plugins_(std::move(plugins)),
      setup_(std::move(setup)) {}

// self_ is a weak pointer set in Builder::build; before that, lock yields null.
App AppCore::handle() { return App(self_.lock()); }

Result<void> AppCore::ready() {
  // ready_ makes later calls no-ops, so Ready, asset preparation and setup each happen once.
  if (ready_) return {};
  ready_ = true;
  App app = handle();
  for (auto& plugin : plugins_) plugin->on_run_event(app, RunEvent{RunEventKind::Ready});
  if (context_.assets) context_.assets->prepare(app);
  if (!setup_) return {};
  // Moving the function out and clearing it leaves setup_ empty, since a moved-from std::function
  // is otherwise unspecified. Setup runs after the plugins' Ready events and asset preparation.
  auto setup = std::move(setup_);
  setup_ = nullptr;
  return setup(app);
}

// Unlike exit, this has no guard, so plugins hear every request.
void AppCore::exit_requested(int code) {
  App app = handle();
  for (auto& plugin : plugins_)
    plugin->on_run_event(app, RunEvent{RunEventKind::ExitRequested, code});
}

void AppCore::exit(int code) {
  // exited_ ensures plugins hear Exit once and clean-up runs once.
  if (exited_) return;
  exited_ = true;
  App app = handle();
  for (auto& plugin : plugins_) plugin->on_run_event(app, RunEvent{RunEventKind::Exit, code});
  exit_cleanup();
}

void AppCore::exit_cleanup() {
  // Tray icons and resources are dropped before the windows. Windows are handled in creation
  // order, and the result of hide is ignored.
  tray_icons_.clear();
  resources_.clear();
  for (auto& label : window_order_) {
    auto& core = windows_.at(label);
    // A destroyed window's native window is gone, so it is neither hidden nor released.
    if (core->destroyed()) continue;
    (void)core->backend().hide();
    core->backend().release();
  }
}

Result<Window> AppCore::add_window(WindowAttributes attrs) {
  // A duplicate label fails before any state changes.
  if (windows_.contains(attrs.label)) return fail("a window labelled \"" + attrs.label + "\" already exists");
  // Facilities' page scripts go to every window, after the window's own.
  for (auto& plugin : plugins_)
    for (auto& script : plugin->page_scripts()) attrs.init_scripts.push_back(script);
  // The default icon fills in only when the window set none.
  if (!attrs.icon && context_.default_window_icon) attrs.icon = context_.default_window_icon;

  auto core = install_window(std::move(attrs), [this](WindowCore& made, const WindowAttributes& made_attrs) {
    return backend_->create_window(made, made_attrs);
  });
  if (!core) return std::unexpected(core.error());
  Window window(*core);
  // Plugins learn of the window only after its native window was made.
  for (auto& plugin : plugins_) plugin->on_window_created(window);
  return window;
}

Result<std::shared_ptr<WindowCore>> AppCore::install_window(WindowAttributes attrs, const NativeWindowFactory& make) {
  auto core = std::make_shared<WindowCore>(*this, std::move(attrs));
  // The label is registered before the factory runs, so it counts as taken during creation, while
  // window() still returns nullopt because backend_ is empty. On failure the entry is removed.
  windows_[core->label()] = core;
  auto created = make(*core, core->attributes());
  if (!created) {
    windows_.erase(core->label());
    return std::unexpected(created.error());
  }
  core->backend_ = std::move(*created);
  // Only successful windows join window_order_, so every label there is present in windows_ for
  // windows() and exit_cleanup.
  window_order_.push_back(core->label());
  return core;
}

Result<Window> AppCore::add_opened_window(WindowCore& opener, const Url& url, const NativeWindowFactory& make) {
  WindowAttributes attrs;
  // The counter keeps rising and taken labels are skipped; if "opened-1" already exists, the first
  // opened window becomes "opened-2".
  do attrs.label = "opened-" + std::to_string(++opened_windows_);
  while (windows_.contains(attrs.label));
  attrs.url = WebviewUrl::external(url);
  // As large as the window it came from, placed by the desktop.
  const WindowState from = opener.backend().state();
  // The physical size divided by the scale gives logical units; for example, 2720x1760 at scale 2
  // gives 1360x880. If any value is zero, the default size is kept.
  if (from.inner_size.width > 0 && from.inner_size.height > 0 && from.scale_factor > 0)
    attrs.inner_size =
        LogicalSize{from.inner_size.width / from.scale_factor, from.inner_size.height / from.scale_factor};
  // Drops are the page's, as in a browser's window.
  attrs.drag_drop_handler = false;
  attrs.icon = context_.default_window_icon;
  const WindowAttributes& from_attrs = opener.attributes();
  attrs.new_window_handler =
      from_attrs.opened_window_handler ? from_attrs.opened_window_handler : from_attrs.new_window_handler;
  attrs.navigation_handler = attrs.new_window_handler;
  attrs.opener = opener.label();

  auto core = install_window(std::move(attrs), make);
  if (!core) return std::unexpected(core.error());
  return Window(*core);
}

std::optional<Window> AppCore::window(const std::string& label) {
  auto it = windows_.find(label);
  // Returns nullopt for an unknown label, a window whose native window is still being made, and a
  // destroyed window.
  if (it == windows_.end() || !it->second->backend_ || it->second->destroyed()) return std::nullopt;
  return Window(it->second);
}

std::vector<Window> AppCore::windows() {
  std::vector<Window> out;
  for (auto& label : window_order_)
    if (!windows_.at(label)->destroyed()) out.emplace_back(windows_.at(label));
  return out;
}

// ---- App ----

int App::run() { return core_->backend().run(*core_); }

void App::request_exit(int code) {
  // A false result from post_exit means the loop is gone. The core then cleans up and ends the
  // process with std::_Exit, which skips atexit handlers and static destructors, and plugins never
  // hear Exit.
  if (core_->backend().post_exit(code)) return;
  // The loop is gone: nothing will deliver the request, so end here.
  core_->exit_cleanup();
  std::_Exit(code);
}

WeakApp App::weak() const { return WeakApp(core_); }

std::optional<App> WeakApp::lock() const {
  auto core = core_.lock();
  if (!core) return std::nullopt;
  return App(std::move(core));
}

std::optional<Window> App::get_window(const std::string& label) const { return core_->window(label); }
std::optional<Monitor> App::primary_monitor() const { return core_->backend().primary_monitor(); }
std::vector<Monitor> App::monitors() const { return core_->backend().monitors(); }
const AppContext& App::context() const { return core_->context(); }
ResourceTable& App::resources() const { return core_->resources(); }
Result<void> App::open_url(const std::string& url) const { return core_->backend().open_url(url); }

namespace {

// The identifier is UTF-8 text; a plain std::string would be read in the system's code page
// on Windows.
std::filesystem::path folder_name(const std::string& identifier) {
  // Building a u8string from the bytes makes the path treat them as UTF-8, so an Arabic identifier
  // keeps its characters.
  return std::filesystem::path(std::u8string(identifier.begin(), identifier.end()));
}

}  // namespace

Result<std::filesystem::path> App::roaming_app_folder() const {
  auto base = roaming_data_dir();
  // An error from locating the base folder is passed through; this path is only composed, and no
  // folder is created.
  if (!base) return base;
  return *base / folder_name(core_->context().config.identifier);
}

Result<std::filesystem::path> App::local_app_folder() const {
  auto base = local_data_dir();
  if (!base) return base;
  return *base / folder_name(core_->context().config.identifier);
}

// ---- Builder ----

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::setup(SetupFn setup) {
  setup_ = std::move(setup);
  return *this;
}

Builder& Builder::asset_origin(std::string scheme, std::string host) {
  origin_ = {std::move(scheme), std::move(host)};
  return *this;
}

Result<App> Builder::build(AppContext context, std::unique_ptr<Backend> backend) {
  // The backend may change the requested origin before the core stores it.
  AssetOrigin origin = backend->asset_origin(origin_);
  auto core = std::make_shared<AppCore>(std::move(context), std::move(backend), std::move(origin),
                                        std::move(plugins_), std::move(setup_));
  // self_ is set before any plugin initializes, so plugins can obtain App handles from the core.
  core->self_ = core;
  App app(core);
  for (auto& plugin : core->plugins())
    if (auto ok = plugin->initialize(app); !ok) return std::unexpected(ok.error());
  return app;
}

// ---- Window ----

const std::string& Window::label() const { return core_->label(); }
Result<void> Window::show() { return core_->backend().show(); }
Result<void> Window::hide() { return core_->backend().hide(); }
Result<void> Window::set_focus() { return core_->backend().set_focus(); }
Result<void> Window::minimize() { return core_->backend().minimize(); }
Result<void> Window::unminimize() { return core_->backend().unminimize(); }
Result<void> Window::maximize() { return core_->backend().maximize(); }
Result<void> Window::unmaximize() { return core_->backend().unmaximize(); }
Result<void> Window::set_fullscreen(bool on) { return core_->backend().set_fullscreen(on); }
Result<void> Window::set_position(PhysicalPosition p) { return core_->backend().set_position(p); }
Result<void> Window::set_size(PhysicalSize s) { return core_->backend().set_size(s); }
Result<void> Window::set_ignore_cursor_events(bool ignore) {
  return core_->backend().set_ignore_cursor_events(ignore);
}
Result<void> Window::set_decorations(bool on) { return core_->backend().set_decorations(on); }
Result<void> Window::navigate(const Url& url) { return core_->backend().navigate(url.href()); }
WindowState Window::state() const { return core_->backend().state(); }
std::string Window::url() const { return core_->backend().url(); }
WeakWindow Window::weak() const { return WeakWindow(core_); }

std::optional<Window> WeakWindow::lock() const {
  auto core = core_.lock();
  if (!core) return std::nullopt;
  return Window(std::move(core));
}

Result<void> Window::on_window_event(WindowEventListener listener) {
  // Listeners are appended and run in registration order; adding one always succeeds.
  core_->listeners_.push_back(std::move(listener));
  return {};
}

// ---- WindowBuilder ----

WindowBuilder::WindowBuilder(App& app, std::string label, WebviewUrl url) : app_(app) {
  attrs_.label = std::move(label);
  attrs_.url = std::move(url);
}

WindowBuilder& WindowBuilder::title(std::string t) { attrs_.title = std::move(t); return *this; }
WindowBuilder& WindowBuilder::inner_size(double w, double h) { attrs_.inner_size = LogicalSize{w, h}; return *this; }
WindowBuilder& WindowBuilder::min_inner_size(double w, double h) {
  attrs_.min_width = w;
  attrs_.min_height = h;
  return *this;
}
WindowBuilder& WindowBuilder::center() { attrs_.center = true; return *this; }
WindowBuilder& WindowBuilder::position(double x, double y) { attrs_.position = LogicalPosition{x, y}; return *this; }
WindowBuilder& WindowBuilder::visible_on_all_workspaces(bool on) { attrs_.visible_on_all_workspaces = on; return *this; }
WindowBuilder& WindowBuilder::visible(bool on) { attrs_.visible = on; return *this; }
WindowBuilder& WindowBuilder::resizable(bool on) { attrs_.resizable = on; return *this; }
WindowBuilder& WindowBuilder::transparent(bool on) { attrs_.transparent = on; return *this; }
WindowBuilder& WindowBuilder::decorations(bool on) { attrs_.decorations = on; return *this; }
WindowBuilder& WindowBuilder::shadow(bool on) { attrs_.shadow = on; return *this; }
WindowBuilder& WindowBuilder::always_on_top(bool on) { attrs_.always_on_top = on; return *this; }
WindowBuilder& WindowBuilder::focused(bool on) { attrs_.focused = on; return *this; }
WindowBuilder& WindowBuilder::skip_taskbar(bool on) { attrs_.skip_taskbar = on; return *this; }
WindowBuilder& WindowBuilder::disable_drag_drop_handler() { attrs_.drag_drop_handler = false; return *this; }
WindowBuilder& WindowBuilder::initialization_script(std::string code, bool main_frame_only) {
  attrs_.init_scripts.push_back({std::move(code), main_frame_only});
  return *this;
}
WindowBuilder& WindowBuilder::on_navigation(NavigationHandler handler) {
  attrs_.navigation_handler = std::move(handler);
  return *this;
}
WindowBuilder& WindowBuilder::on_new_window(NewWindowHandler handler, NewWindowHandler opened) {
  attrs_.new_window_handler = std::move(handler);
  attrs_.opened_window_handler = std::move(opened);
  return *this;
}

WindowBuilder& WindowBuilder::on_web_view_restart(RestartAddressFn restart_address) {
  attrs_.restart_address = std::move(restart_address);
  return *this;
}

// attrs_ is copied, so the builder could build again, though a second build fails because the
// label already exists.
Result<Window> WindowBuilder::build() { return app_.core().add_window(attrs_); }

}  // namespace webshell

#include "webshell/gtk/gtk_backend.h"

#include <gio/gio.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <future>
#include <optional>

#include "webshell/app.h"
#include "webshell/fail_fast.h"
#include "webshell/gtk/bridge_gtk.h"
#include "webshell/gtk/gtk_tray.h"
#include "webshell/rendering_mode.h"

namespace webshell::gtk {
namespace {

class GtkBackend;

class GtkWindowBackend final : public WindowBackend {
 public:
  // A window that a page opened (attrs.opener) is made for its opener's view, `related`:
  // the engine loads its page into it, with the opener's user content (see
  // opened_window_user_agent).
  GtkWindowBackend(WindowCore& core, const WindowAttributes& attrs, WebKitWebContext* context,
                   WebKitWebView* related, WebKitSettings* settings);
  ~GtkWindowBackend() override = default;

  Result<void> show() override {
    gtk_widget_show(window_);
    // Sent now rather than when the loop next runs: the caller may go on to make other
    // windows or icons first, and the window would stay unseen until then.
    gdk_display_flush(gtk_widget_get_display(window_));
    return {};
  }
  Result<void> hide() override {
    gtk_widget_hide(window_);
    return {};
  }
  Result<void> set_focus() override {
    gtk_window_present(GTK_WINDOW(window_));
    return {};
  }
  Result<void> minimize() override {
    gtk_window_iconify(GTK_WINDOW(window_));
    return {};
  }
  Result<void> unminimize() override {
    gtk_window_deiconify(GTK_WINDOW(window_));
    return {};
  }
  Result<void> maximize() override {
    gtk_window_maximize(GTK_WINDOW(window_));
    return {};
  }
  Result<void> unmaximize() override {
    gtk_window_unmaximize(GTK_WINDOW(window_));
    return {};
  }
  Result<void> set_fullscreen(bool on) override {
    if (on) gtk_window_fullscreen(GTK_WINDOW(window_));
    else gtk_window_unfullscreen(GTK_WINDOW(window_));
    return {};
  }
  Result<void> set_position(PhysicalPosition p) override {
    int scale = gtk_widget_get_scale_factor(window_);
    gtk_window_move(GTK_WINDOW(window_), p.x / scale, p.y / scale);
    return {};
  }
  Result<void> set_size(PhysicalSize s) override {
    int scale = gtk_widget_get_scale_factor(window_);
    gtk_window_resize(GTK_WINDOW(window_), std::max(1, int(s.width) / scale), std::max(1, int(s.height) / scale));
    return {};
  }
  Result<void> set_ignore_cursor_events(bool ignore) override {
    ignore_cursor_ = ignore;
    apply_input_shape();
    return {};
  }
  Result<void> set_decorations(bool on) override {
    gtk_window_set_decorated(GTK_WINDOW(window_), on);
    return {};
  }
  Result<void> start_dragging() override {
    // A move that follows the pointer from where it is now, as a press on a title bar would.
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!gtk_widget_get_window(window_) || !pointer) return fail("the window cannot be dragged now");
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, GDK_CURRENT_TIME);
    return {};
  }
  Result<void> navigate(const std::string& url) override {
    webkit_web_view_load_uri(view_, url.c_str());
    return {};
  }
  WindowState state() const override;
  std::string url() const override {
    const char* uri = webkit_web_view_get_uri(view_);
    return uri ? uri : "";
  }
  WebKitWebView* view() const { return view_; }
  void release() override {
    if (view_) webkit_web_view_try_close(view_);
  }

 private:
  void apply_input_shape() {
    GdkWindow* gdk = gtk_widget_get_window(window_);
    if (!gdk) return;  // applied again once the window is realised
    if (ignore_cursor_) {
      cairo_region_t* empty = cairo_region_create();
      gdk_window_input_shape_combine_region(gdk, empty, 0, 0);
      cairo_region_destroy(empty);
    } else {
      gdk_window_input_shape_combine_region(gdk, nullptr, 0, 0);
    }
  }

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static void on_realize(GtkWidget*, gpointer self);
  static gboolean on_map(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
  static void on_drag_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*, guint, guint,
                                    gpointer self);

  // The shell's own drag-and-drop handler. WebKit stops being a drop site and the window
  // becomes one: a drag over the page is the window's, so the page never sees it and cannot
  // take the files or navigate to them. Only files are taken.
  void take_drops() {
    gtk_drag_dest_unset(GTK_WIDGET(view_));
    gtk_drag_dest_set(window_, GTK_DEST_DEFAULT_ALL, nullptr, 0, GDK_ACTION_COPY);
    gtk_drag_dest_add_uri_targets(window_);
    g_signal_connect(window_, "drag-data-received", G_CALLBACK(on_drag_data_received), this);
  }
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  // The window a page of this one asked for at `address`, with a view related to this one.
  Result<Window> open_window(const Url& address);
  // A middle click on a link: the address opens in a new window, as in a browser.
  static bool open_in_new_window(GtkWindowBackend* self, WebKitNavigationAction* action);
  static void on_ready_to_show(WebKitWebView*, gpointer self);
  static void on_close(WebKitWebView*, gpointer self);
  static void on_title(WebKitWebView*, GParamSpec*, gpointer self);

  void emit(WindowEventKind kind) {
    WindowEvent event(kind);
    core_.emit(event);
  }

  WindowCore& core_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::unique_ptr<GtkPageBridge> bridge_;
  bool ignore_cursor_ = false;
  GdkWindowState gdk_state_ = GdkWindowState(0);
  PhysicalPosition last_position_;
  PhysicalSize last_size_;
};

GdkPixbuf* pixbuf_from(const RgbaIcon& icon) {
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != std::size_t(icon.width) * icon.height * 4)
    return nullptr;
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, int(icon.width),
                                                int(icon.height), int(icon.width) * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

// The settings every web view of the application starts with.
WebKitSettings* make_settings(RenderingMode rendering) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // The popup blocker: a page opens a window only on a click or key press of the user's.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  if (rendering == RenderingMode::Software)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return settings;
}

// WebKit makes the page of a window that a page opened with its opener's user content: the
// opener's scripts run in it and its message handlers hear it, whatever view the window has.
// So such a window is told apart by its user agent, WebKit's own with the application's name
// and version added, and the scripts of the application's own windows skip any page whose
// user agent is that one. A page cannot change it before they run.
const std::string& opened_window_user_agent(const AppContext& context) {
  static const std::string agent = [&] {
    WebKitSettings* settings = webkit_settings_new();
    const std::string name = context.config.product_name.empty() ? "webshell" : context.config.product_name;
    webkit_settings_set_user_agent_with_application_details(
        settings, name.c_str(), context.config.version.empty() ? nullptr : context.config.version.c_str());
    std::string text = webkit_settings_get_user_agent(settings);
    g_object_unref(settings);
    return text;
  }();
  return agent;
}

// The settings of a window that a page opened: its opener's, in a user agent of its own.
WebKitSettings* opened_window_settings(WebKitWebView* opener, const AppContext& context) {
  WebKitSettings* from = webkit_web_view_get_settings(opener);
  WebKitSettings* settings = make_settings(
      webkit_settings_get_hardware_acceleration_policy(from) == WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER
          ? RenderingMode::Software
          : RenderingMode::Hardware);
  webkit_settings_set_user_agent(settings, opened_window_user_agent(context).c_str());
  return settings;
}

GtkWindowBackend::GtkWindowBackend(WindowCore& core, const WindowAttributes& a, WebKitWebContext* context,
                                   WebKitWebView* related, WebKitSettings* settings)
    : core_(core) {
  const bool opened = !a.opener.empty();
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(window_);
  gtk_window_set_title(win, a.title.c_str());
  gtk_window_set_role(win, a.label.c_str());
  if (a.inner_size) gtk_window_set_default_size(win, int(a.inner_size->width), int(a.inner_size->height));
  if (a.min_width || a.min_height) {
    GdkGeometry hints{};
    hints.min_width = int(a.min_width.value_or(0));
    hints.min_height = int(a.min_height.value_or(0));
    gtk_window_set_geometry_hints(win, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (a.center) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  if (a.position) gtk_window_move(win, int(a.position->x), int(a.position->y));  // GTK works in logical pixels
  if (a.visible_on_all_workspaces) gtk_window_stick(win);
  if (!a.shadow && !a.decorations) gtk_window_set_type_hint(win, GDK_WINDOW_TYPE_HINT_UTILITY);
  gtk_window_set_resizable(win, a.resizable);
  gtk_window_set_decorated(win, a.decorations);
  gtk_window_set_keep_above(win, a.always_on_top);
  gtk_window_set_skip_taskbar_hint(win, a.skip_taskbar);
  gtk_window_set_skip_pager_hint(win, a.skip_taskbar);
  gtk_window_set_focus_on_map(win, a.focused);
  if (a.icon) {
    if (GdkPixbuf* pixbuf = pixbuf_from(*a.icon)) {
      gtk_window_set_icon(win, pixbuf);
      g_object_unref(pixbuf);
    }
  }
  if (a.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(window_);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window_, visual);
    gtk_widget_set_app_paintable(window_, TRUE);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string& opened_agent = opened_window_user_agent(core.app().context());
  for (auto& script : a.init_scripts) {
    WebKitUserScript* user_script = webkit_user_script_new(
        skip_in_opened_windows(script.code, opened_agent).c_str(),
        script.main_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);
  }

  // A view related to an earlier one shares its web process (and the context): a second
  // window costs a page, not a whole engine. The price is a shared fate: a crash or a hang
  // of that process takes both views.
  view_ = related ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings", settings,
                                                 "user-content-manager", content, nullptr))
                  : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                                 "user-content-manager", content, nullptr));
  g_object_unref(content);
  if (a.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(window_, "realize", G_CALLBACK(on_realize), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(on_map), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);

  if (a.drag_drop_handler) take_drops();

  if (opened) {
    // No bridge: a window a page opened has no page commands. The engine loads its page and
    // says when to show it; the page may close it, and names it with its title.
    g_signal_connect(view_, "ready-to-show", G_CALLBACK(on_ready_to_show), this);
    g_signal_connect(view_, "close", G_CALLBACK(on_close), this);
    g_signal_connect(view_, "notify::title", G_CALLBACK(on_title), this);
    return;
  }
  bridge_ = std::make_unique<GtkPageBridge>(core, view_, opened_agent);

  std::string start = a.url.kind == WebviewUrl::Kind::App ? core.app().asset_origin().url(a.url.value) : a.url.value;
  webkit_web_view_load_uri(view_, start.c_str());
  if (a.visible) gtk_widget_show(window_);
}

WindowState GtkWindowBackend::state() const {
  WindowState s;
  s.visible = gtk_widget_get_visible(window_);
  s.minimized = gdk_state_ & GDK_WINDOW_STATE_ICONIFIED;
  s.maximized = gdk_state_ & GDK_WINDOW_STATE_MAXIMIZED;
  s.fullscreen = gdk_state_ & GDK_WINDOW_STATE_FULLSCREEN;
  s.focused = gtk_window_is_active(GTK_WINDOW(window_));
  s.decorated = gtk_window_get_decorated(GTK_WINDOW(window_));
  int scale = gtk_widget_get_scale_factor(window_);
  s.scale_factor = scale;
  int x = 0, y = 0, w = 0, h = 0;
  gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
  gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
  s.outer_position = {x * scale, y * scale};
  s.inner_size = {std::uint32_t(w * scale), std::uint32_t(h * scale)};
  // The window manager's frame is known only once it has framed the window.
  s.outer_size = s.inner_size;
  if (GdkWindow* gdk = gtk_widget_get_window(window_)) {
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk, &frame);
    if (frame.width >= w && frame.height >= h)
      s.outer_size = {std::uint32_t(frame.width * scale), std::uint32_t(frame.height * scale)};
  }
  return s;
}

gboolean GtkWindowBackend::on_delete(GtkWidget*, GdkEvent*, gpointer p) {
  auto* self = static_cast<GtkWindowBackend*>(p);
  WindowEvent event(WindowEventKind::CloseRequested);
  if (!self->core_.emit(event)) return TRUE;  // kept open
  self->emit(WindowEventKind::Destroyed);
  return FALSE;
}

gboolean GtkWindowBackend::on_configure(GtkWidget*, GdkEventConfigure* e, gpointer p) {
  auto* self = static_cast<GtkWindowBackend*>(p);
  PhysicalPosition position{e->x, e->y};
  PhysicalSize size{std::uint32_t(e->width), std::uint32_t(e->height)};
  if (position != self->last_position_) {
    self->last_position_ = position;
    self->emit(WindowEventKind::Moved);
  }
  if (size != self->last_size_) {
    self->last_size_ = size;
    self->emit(WindowEventKind::Resized);
  }
  return FALSE;
}

gboolean GtkWindowBackend::on_window_state(GtkWidget*, GdkEventWindowState* e, gpointer p) {
  static_cast<GtkWindowBackend*>(p)->gdk_state_ = e->new_window_state;
  return FALSE;
}

gboolean GtkWindowBackend::on_focus_in(GtkWidget*, GdkEvent*, gpointer p) {
  static_cast<GtkWindowBackend*>(p)->emit(WindowEventKind::Focused);
  return FALSE;
}

void GtkWindowBackend::on_realize(GtkWidget*, gpointer p) { static_cast<GtkWindowBackend*>(p)->apply_input_shape(); }

// A window manager that frames the window copies the input shape to its frame only when
// told of a change while it manages the window; a shape set before it took the window
// would leave the frame catching the clicks. So the shape is set again once mapped.
gboolean GtkWindowBackend::on_map(GtkWidget*, GdkEvent*, gpointer p) {
  auto* self = static_cast<GtkWindowBackend*>(p);
  if (self->ignore_cursor_) self->apply_input_shape();
  return FALSE;
}

// GTK frees the widgets once a close goes through; keep no pointers to them.
void GtkWindowBackend::on_destroy(GtkWidget*, gpointer p) {
  auto* self = static_cast<GtkWindowBackend*>(p);
  self->window_ = nullptr;
  self->view_ = nullptr;
}

// WebKit asks about frame navigations too, and a navigation action does not say which frame
// it is for (its frame name is the link's target, empty for frames and the page alike). So
// web and blob: addresses are decided when the page's own response arrives, which WebKit
// does mark, or when that load fails before any response; other addresses (the asset scheme,
// about:, data:, mailto:, ...) are decided as navigation actions. A frame of another site
// may show its own blob: pages in itself, but not in the window.
static bool is_decided_at_response(const char* uri) {
  return uri && (g_str_has_prefix(uri, "http:") || g_str_has_prefix(uri, "https:") || g_str_has_prefix(uri, "blob:"));
}

gboolean GtkWindowBackend::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                            WebKitPolicyDecisionType type, gpointer p) {
  auto* self = static_cast<GtkWindowBackend*>(p);
  const char* uri = nullptr;
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    uri = webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(response));
    if (!is_decided_at_response(uri)) return FALSE;  // decided as a navigation action
  } else if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    if (open_in_new_window(self, action)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (is_decided_at_response(uri)) return FALSE;  // decided at the response
  } else {
    return FALSE;
  }
  if (!self->core_.decide_navigation(uri ? uri : "")) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// Such an address whose load failed before any response was never decided: decide it now. A
// refused one leaves the page where it was, without an error page.
gboolean GtkWindowBackend::on_load_failed(WebKitWebView*, WebKitLoadEvent event, gchar* uri, GError* error,
                                          gpointer p) {
  if (event != WEBKIT_LOAD_STARTED || !is_decided_at_response(uri)) return FALSE;
  if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
      g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
    return FALSE;  // refused at the response, or replaced by another navigation
  return static_cast<GtkWindowBackend*>(p)->core_.decide_navigation(uri) ? FALSE : TRUE;
}

void GtkWindowBackend::on_drag_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint,
                                             guint, gpointer p) {
  std::vector<std::filesystem::path> paths;
  gchar** uris = gtk_selection_data_get_uris(data);
  for (gchar** uri = uris; uri && *uri; ++uri) {
    // Addresses that are not local files (a dragged link) are not a drop of files.
    if (gchar* file = g_filename_from_uri(*uri, nullptr, nullptr)) {
      paths.emplace_back(file);
      g_free(file);
    }
  }
  g_strfreev(uris);
  if (paths.empty()) return;
  WindowEvent event = WindowEvent::dropped(std::move(paths));
  static_cast<GtkWindowBackend*>(p)->core_.emit(event);
}

Result<Window> GtkWindowBackend::open_window(const Url& address) {
  WebKitWebView* opener = view_;
  auto make = [opener](WindowCore& core, const WindowAttributes& attrs) -> Result<std::unique_ptr<WindowBackend>> {
    WebKitSettings* settings = opened_window_settings(opener, core.app().context());
    auto window = std::make_unique<GtkWindowBackend>(core, attrs, nullptr, opener, settings);
    g_object_unref(settings);
    return window;
  };
  return core_.app().add_opened_window(core_, address, make);
}

// A page asks for a new window. One the window's handler admits opens as a window of our
// own whose view is related to this one, so that the page gets it back from window.open;
// WebKit's popup blocker has already refused those that no gesture of the user's started.
GtkWidget* GtkWindowBackend::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer p) {
  auto* self = static_cast<GtkWindowBackend*>(p);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  auto address = self->core_.decide_new_window(uri ? uri : "");
  if (!address) return nullptr;
  auto opened = self->open_window(*address);
  if (!opened) return nullptr;
  return GTK_WIDGET(static_cast<GtkWindowBackend&>(opened->core().backend()).view());
}

// WebKit itself follows a middle-clicked link in place. Such a window is no page's: nothing
// shows it on WebKit's behalf, and it is loaded here.
bool GtkWindowBackend::open_in_new_window(GtkWindowBackend* self, WebKitNavigationAction* action) {
  if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
      webkit_navigation_action_get_mouse_button(action) != GDK_BUTTON_MIDDLE)
    return false;
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (auto address = self->core_.decide_new_window(uri ? uri : "")) {
    if (auto opened = self->open_window(*address)) {
      auto& window = static_cast<GtkWindowBackend&>(opened->core().backend());
      webkit_web_view_load_uri(window.view_, address->href().c_str());
      on_ready_to_show(window.view_, &window);
    }
  }
  return true;
}

void GtkWindowBackend::on_ready_to_show(WebKitWebView*, gpointer p) {
  auto* self = static_cast<GtkWindowBackend*>(p);
  if (!self->window_) return;
  gtk_widget_show(self->window_);
  gtk_window_present(GTK_WINDOW(self->window_));
}

// The page closed its window (window.close), or the exit clean-up released it.
void GtkWindowBackend::on_close(WebKitWebView*, gpointer p) {
  auto* self = static_cast<GtkWindowBackend*>(p);
  if (!self->window_) return;
  self->emit(WindowEventKind::Destroyed);
  gtk_widget_destroy(self->window_);
}

void GtkWindowBackend::on_title(WebKitWebView* view, GParamSpec*, gpointer p) {
  auto* self = static_cast<GtkWindowBackend*>(p);
  const char* title = webkit_web_view_get_title(view);
  if (self->window_) gtk_window_set_title(GTK_WINDOW(self->window_), title ? title : "");
}

// A monitor's rectangle in physical pixels.
Monitor describe(GdkMonitor* monitor) {
  GdkRectangle geometry;
  gdk_monitor_get_geometry(monitor, &geometry);
  int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle work;
  gdk_monitor_get_workarea(monitor, &work);
  const char* model = gdk_monitor_get_model(monitor);
  return Monitor{model ? model : "",
                 {geometry.x * scale, geometry.y * scale},
                 {std::uint32_t(geometry.width * scale), std::uint32_t(geometry.height * scale)},
                 double(scale),
                 {work.x * scale, work.y * scale},
                 {std::uint32_t(work.width * scale), std::uint32_t(work.height * scale)}};
}

class GtkBackend final : public Backend {
 public:
  explicit GtkBackend(BackendOptions options) : options_(std::move(options)) {}
  ~GtkBackend() override {
    if (first_view_) g_object_remove_weak_pointer(G_OBJECT(first_view_), reinterpret_cast<gpointer*>(&first_view_));
  }

  Result<std::unique_ptr<WindowBackend>> create_window(WindowCore& core, const WindowAttributes& attrs) override {
    if (auto display = open_display(core.app().context()); !display) return std::unexpected(display.error());
    if (!context_) {
      auto made = make_context(core.app());
      if (!made) return std::unexpected(made.error());
    }
    WebKitSettings* settings = make_settings(rendering_);
    auto window = std::make_unique<GtkWindowBackend>(core, attrs, context_, first_view_, settings);
    g_object_unref(settings);
    if (!first_view_) {
      first_view_ = window->view();
      g_object_add_weak_pointer(G_OBJECT(first_view_), reinterpret_cast<gpointer*>(&first_view_));
    }
    return std::unique_ptr<WindowBackend>(std::move(window));
  }

  int run(AppCore& core) override {
    start_choosing_rendering();
    // Without a display the setup step cannot make its windows.
    if (auto display = open_display(core.context()); !display)
      fail_fast("Failed to setup app: " + display.error().describe());
    core_ = &core;
    running_ = true;
    g_unix_signal_add(SIGTERM, &on_session_end, this);
    g_unix_signal_add(SIGHUP, &on_session_end, this);
    g_idle_add_full(G_PRIORITY_HIGH, &on_ready, this, nullptr);
    gtk_main();
    running_ = false;
    core.exit(exit_code_);
    return exit_code_;
  }

  bool post_exit(int code) override {
    if (!running_) return false;
    auto* request = new std::pair<GtkBackend*, int>(this, code);
    g_idle_add(
        [](gpointer p) -> gboolean {
          auto* r = static_cast<std::pair<GtkBackend*, int>*>(p);
          r->first->core_->exit_requested(r->second);
          r->first->exit_code_ = r->second;
          gtk_main_quit();
          delete r;
          return G_SOURCE_REMOVE;
        },
        request);
    return true;
  }

  std::optional<Monitor> primary_monitor() override {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::nullopt;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return std::nullopt;
    return describe(monitor);
  }

  Result<std::unique_ptr<TrayBackend>> create_tray(TrayCore& core) override {
    if (auto display = open_display(core.app().context()); !display) return std::unexpected(display.error());
    return gtk::create_tray(core);
  }

  std::vector<Monitor> monitors() override {
    std::vector<Monitor> out;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return out;
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
      out.push_back(describe(gdk_display_get_monitor(display, i)));
    return out;
  }

  Result<void> open_url(const std::string& url) override {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
      std::string message = error ? error->message : "cannot open " + url;
      g_clear_error(&error);
      return fail(message);
    }
    return {};
  }

 private:
  // Finding out the GL renderer may load a GL driver, which takes a while: it runs beside the
  // opening of the display, and before the engine makes displays of its own.
  void start_choosing_rendering() {
    if (choosing_rendering_.valid()) return;
    choosing_rendering_ = std::async(std::launch::async, [choice = options_.rendering] {
      return choose_rendering_mode(choice, has_render_node(), &gl_renderer_name);
    });
  }

  Result<void> make_context(AppCore& core) {
    start_choosing_rendering();
    rendering_ = choosing_rendering_.get();
    App app = core.handle();
    auto local = app.local_app_folder();
    if (!local) return std::unexpected(local.error());
    std::error_code ec;
    std::filesystem::create_directories(*local, ec);
    std::string data = (*local / "webview").string();
    std::string cache = (*local / "webview-cache").string();
    WebKitWebsiteDataManager* manager =
        webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    context_ = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);

    const std::string scheme = core.asset_origin().scheme;
    webkit_web_context_register_uri_scheme(context_, scheme.c_str(), &on_asset_request, &core, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    return {};
  }

  static void on_asset_request(WebKitURISchemeRequest* request, gpointer p) {
    auto* core = static_cast<AppCore*>(p);
    const char* path = webkit_uri_scheme_request_get_path(request);
    std::optional<AssetResponse> response;
    if (core->context().assets) response = serve_asset_request(*core->context().assets, path ? path : "/");
    if (!response) {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found");
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    GBytes* bytes = g_bytes_new(response->body.data(), response->body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    webkit_uri_scheme_request_finish(request, stream, gint64(response->body.size()), response->content_type.c_str());
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  static gboolean on_ready(gpointer p) {
    auto* self = static_cast<GtkBackend*>(p);
    if (auto ok = self->core_->ready(); !ok) fail_fast("Failed to setup app: " + ok.error().describe());
    return G_SOURCE_REMOVE;
  }

  // The end of the user's session: the loop ends without an exit request, code 0.
  static gboolean on_session_end(gpointer p) {
    auto* self = static_cast<GtkBackend*>(p);
    self->exit_code_ = 0;
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }

  // GTK opens the display only when the first window or icon needs it: a later launch that
  // hands over to the running instance ends before, and needs no display. The windows take
  // the application's identifier as their class (X11) and application id (Wayland), which
  // is what docks match to the installed desktop entry.
  static Result<void> open_display(const AppContext& context) {
    static const bool opened = [&] {
      const std::string& id = context.config.identifier;
      if (!id.empty()) g_set_prgname(id.c_str());
      const bool initialised = gtk_init_check(nullptr, nullptr);
      // After the start-up, which derives a capitalised class from the program name.
      if (!id.empty()) gdk_set_program_class(id.c_str());
      return initialised;
    }();
    if (!opened) return fail("cannot open the display");
    return {};
  }

  BackendOptions options_;
  AppCore* core_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  std::future<RenderingMode> choosing_rendering_;
  RenderingMode rendering_ = RenderingMode::Hardware;
  // The first window's view: later views are related to it while it lives.
  WebKitWebView* first_view_ = nullptr;
  bool running_ = false;
  int exit_code_ = 0;
};

}  // namespace

std::unique_ptr<Backend> make_backend(BackendOptions options) { return std::make_unique<GtkBackend>(std::move(options)); }

}  // namespace webshell::gtk

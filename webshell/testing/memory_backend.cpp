/*
 * Simulates the platform in memory for tests. Each request from the shell is appended to the
 * shared MemoryRecord as text such as "label:step", and the record's failing map can make such a
 * step return an error instead of changing state. MemoryWindow keeps a live WindowState that a
 * request changes only on success, and registers itself in record->windows by label so tests and
 * request_new_window can find it. MemoryBackend::run runs the core's setup step, then drains
 * scheduled actions until one posts an exit or the queue is empty. Tray icons register their
 * TrayCore by id for as long as their MemoryTray lives.
 */
#include "webshell/testing/memory_backend.h"

namespace webshell::testing {
namespace {

// The creation is logged before the fail_create check, so a refused creation still shows in calls.
// App addresses become full URLs through the app's asset origin; other kinds are used as given.
Result<std::unique_ptr<WindowBackend>> make_memory_window(const std::shared_ptr<MemoryRecord>& record,
                                                           WindowCore& core, const WindowAttributes& attrs) {
  record->calls.push_back(attrs.label + ":create");
  if (record->fail_create == attrs.label) return fail("cannot create window " + attrs.label);
  auto window = std::make_unique<MemoryWindow>(record, core, attrs);
  // The first load goes through the navigation hook like any other.
  std::string start = attrs.url.kind == WebviewUrl::Kind::App
                          ? core.app().asset_origin().url(attrs.url.value)
                          : attrs.url.value;
  // The hook's answer is not checked: if the core refuses the start address, the window is still
  // returned, with current_url empty and no history entry.
  window->attempt_navigation(start);
  return std::unique_ptr<WindowBackend>(std::move(window));
}

}  // namespace

// A window starts focused only when it is also visible, so a hidden window created with focused
// set reports no focus. Registering under the label replaces any earlier window with the same
// label in the map.
MemoryWindow::MemoryWindow(std::shared_ptr<MemoryRecord> rec, WindowCore& c, const WindowAttributes& a)
    : record(std::move(rec)), core(c), attrs(a) {
  live.visible = a.visible;
  live.focused = a.visible && a.focused;
  live.decorated = a.decorations;
  if (a.inner_size) live.inner_size = {static_cast<std::uint32_t>(a.inner_size->width),
                                       static_cast<std::uint32_t>(a.inner_size->height)};
  if (a.position) live.outer_position = {static_cast<std::int32_t>(a.position->x), static_cast<std::int32_t>(a.position->y)};
  record->windows[a.label] = this;
}

// The entry is erased only if it still points at this window, so destroying an older window whose
// label was reused does not unregister the newer one.
MemoryWindow::~MemoryWindow() {
  auto it = record->windows.find(attrs.label);
  if (it != record->windows.end() && it->second == this) record->windows.erase(it);
}

// Logs "label:name" and then looks up that exact text in failing; with failing["main:hide"] =
// "busy", hide on window main returns the error "busy" and live stays as it was. The call is
// logged even when it fails.
Result<void> MemoryWindow::step(const std::string& name) {
  std::string call = attrs.label + ":" + name;
  record->calls.push_back(call);
  if (auto it = record->failing.find(call); it != record->failing.end()) return fail(it->second);
  return {};
}

// The frame counts only for decorated windows: inner 800x600 with a frame of 10x30 gives an outer
// size of 810x630, or 800x600 without decorations.
WindowState MemoryWindow::state() const {
  WindowState s = live;
  const PhysicalSize frame = live.decorated ? record->frame : PhysicalSize{};
  s.outer_size = {live.inner_size.width + frame.width, live.inner_size.height + frame.height};
  return s;
}

Result<void> MemoryWindow::show() {
  auto r = step("show");
  if (r) live.visible = true;
  return r;
}
Result<void> MemoryWindow::hide() {
  auto r = step("hide");
  // Hiding also drops focus, in line with the constructor's rule that a hidden window is not
  // focused.
  if (r) live.visible = false, live.focused = false;
  return r;
}
Result<void> MemoryWindow::set_focus() {
  auto r = step("set_focus");
  if (r) live.focused = true;
  return r;
}
Result<void> MemoryWindow::minimize() {
  auto r = step("minimize");
  if (r) live.minimized = true;
  return r;
}
Result<void> MemoryWindow::start_dragging() { return step("start_dragging"); }

PageCallAnswer MemoryWindow::invoke(const std::string& page_url, const std::string& command, JsonValue args,
                                    std::optional<std::string> key) {
  PageCall call;
  call.command = command;
  call.args = std::move(args);
  call.page_address = page_url;
  // A key from the test replaces the window's own invoke key, so a test can send a different key
  // than the one the shell handed out.
  call.invoke_key = key.value_or(invoke_key());
  return handle_page_call(core, std::move(call));
}

std::string MemoryWindow::post(const std::string& page_url, std::string_view message) {
  // A message that does not decode never reaches handle_page_call; it gets the answer of a default
  // PageCallAnswer.
  auto call = decode_page_message(message);
  if (!call) return page_answer_json({});
  call->page_address = page_url;
  return page_answer_json(handle_page_call(core, std::move(*call)));
}

Result<void> MemoryWindow::unminimize() {
  auto r = step("unminimize");
  if (r) live.minimized = false;
  return r;
}
Result<void> MemoryWindow::maximize() {
  auto r = step("maximize");
  if (r) live.maximized = true;
  return r;
}
Result<void> MemoryWindow::unmaximize() {
  auto r = step("unmaximize");
  if (r) live.maximized = false;
  return r;
}
Result<void> MemoryWindow::set_fullscreen(bool on) {
  auto r = step(on ? "fullscreen" : "unfullscreen");
  if (r) live.fullscreen = on;
  return r;
}
Result<void> MemoryWindow::set_position(PhysicalPosition p) {
  auto r = step("set_position");
  if (r) live.outer_position = p;
  return r;
}
Result<void> MemoryWindow::set_size(PhysicalSize s) {
  auto r = step("set_size");
  if (r) live.inner_size = s;
  return r;
}
Result<void> MemoryWindow::set_ignore_cursor_events(bool ignore) {
  auto r = step(ignore ? "ignore_cursor_events" : "accept_cursor_events");
  if (r) ignore_cursor_events = ignore;
  return r;
}
Result<void> MemoryWindow::set_decorations(bool on) {
  auto r = step(on ? "decorations" : "no_decorations");
  if (r) live.decorated = on;
  return r;
}
Result<void> MemoryWindow::navigate(const std::string& url) {
  auto r = step("navigate:" + url);
  if (!r) return r;
  attempt_navigation(url);
  return {};
}

// The core decides first; only an accepted URL becomes current and is added to history.
bool MemoryWindow::attempt_navigation(const std::string& url) {
  if (!core.decide_navigation(url)) return false;
  current_url = url;
  history.push_back(url);
  return true;
}

// Logged before the core decides, so a refused request still appears in calls. On acceptance the
// app opens the window with a factory that builds another MemoryWindow on the same record, and the
// new window is found again through record->windows by its label.
MemoryWindow* MemoryWindow::request_new_window(const std::string& url) {
  record->calls.push_back(attrs.label + ":new_window:" + url);
  auto address = core.decide_new_window(url);
  if (!address) return nullptr;
  auto opened = core.app().add_opened_window(core, *address, [this](WindowCore& c, const WindowAttributes& a) {
    return make_memory_window(record, c, a);
  });
  return opened ? record->windows.at(opened->label()) : nullptr;
}

// CloseRequested goes out first; if the core's emit returns false, the window stays as it is.
// Otherwise it is hidden and a Destroyed event follows, whose result is ignored.
bool MemoryWindow::request_close() {
  WindowEvent event(WindowEventKind::CloseRequested);
  if (!core.emit(event)) return false;
  live.visible = false;
  WindowEvent destroyed(WindowEventKind::Destroyed);
  core.emit(destroyed);
  return true;
}

// With a drag-and-drop handler set, the files become a DragDrop event through the core and the
// page gets nothing, hence false; otherwise they are kept in page_drops for the test to inspect.
bool MemoryWindow::drop_files(std::vector<std::filesystem::path> paths) {
  if (attrs.drag_drop_handler) {
    WindowEvent event = WindowEvent::dropped(std::move(paths));
    core.emit(event);
    return false;
  }
  page_drops.push_back(std::move(paths));
  return true;
}

Result<std::unique_ptr<WindowBackend>> MemoryBackend::create_window(WindowCore& core, const WindowAttributes& attrs) {
  return make_memory_window(record_, core, attrs);
}

// running_ is set first so that post_exit calls made during setup or from actions are accepted.
int MemoryBackend::run(AppCore& core) {
  running_ = true;
  // A failed setup stores its message in setup_error and returns -1 without running any action or
  // calling core.exit.
  if (auto ready = core.ready(); !ready) {
    setup_error = ready.error().message;
    running_ = false;
    return -1;
  }
  // An action that posts an exit stops the loop once it returns; actions still queued are not run.
  while (!exit_code_ && !queue_.empty()) {
    auto action = std::move(queue_.front());
    queue_.pop_front();
    action();
  }
  running_ = false;
  // Set before the core's exit calls run.
  record_->loop_gone = true;
  // A posted exit passes its code to exit_requested and then exit, and run returns that code.
  if (exit_code_) {
    core.exit_requested(*exit_code_);
    core.exit(*exit_code_);
    return *exit_code_;
  }
  core.exit(0);  // end of the user's session: no exit request
  return 0;
}

// Refused outside run, so an exit posted before or after the loop leaves no log entry and no
// pending code.
bool MemoryBackend::post_exit(int code) {
  if (!running_) return false;
  record_->calls.push_back("exit:" + std::to_string(code));
  exit_code_ = code;
  return true;
}

namespace {

// Registers its TrayCore under the icon id while it exists and logs its removal on destruction,
// which is when the icon goes away.
struct MemoryTray final : TrayBackend {
  MemoryTray(std::shared_ptr<MemoryRecord> r, TrayCore& c) : record(std::move(r)), core(c) {
    record->trays[core.attributes().id] = &core;
  }
  ~MemoryTray() override {
    record->calls.push_back("tray:removed:" + core.attributes().id);
    record->trays.erase(core.attributes().id);
  }
  // Records which tray's menu opened instead of showing one.
  void show_menu() override { record->shown_menus.push_back(core.attributes().id); }
  std::shared_ptr<MemoryRecord> record;
  TrayCore& core;
};

}  // namespace

// The tray id must be live, since trays.at throws otherwise. Each item is a copy of a shared
// handle, so set_checked changes the data the menu holds; a check item with the chosen id flips,
// say from checked to unchecked, before the core's handler runs.
void MemoryRecord::choose_menu_item(const std::string& tray, const std::string& id) {
  TrayCore* core = trays.at(tray);
  for (auto item : core->attributes().menu->items)
    if (item.id() == id && item.kind() == MenuItem::Kind::Check) item.set_checked(!*item.is_checked());
  core->menu_item_chosen(id);
}

// The creation is logged first; the single key "tray" in failing then makes every tray creation
// fail.
Result<std::unique_ptr<TrayBackend>> MemoryBackend::create_tray(TrayCore& core) {
  record_->calls.push_back("tray:create:" + core.attributes().id);
  if (auto it = record_->failing.find("tray"); it != record_->failing.end()) return fail(it->second);
  return std::unique_ptr<TrayBackend>(std::make_unique<MemoryTray>(record_, core));
}

// The request is logged in any case, but the URL joins opened_urls only when failing has no "open"
// key.
Result<void> MemoryBackend::open_url(const std::string& url) {
  record_->calls.push_back("open:" + url);
  if (auto it = record_->failing.find("open"); it != record_->failing.end()) return fail(it->second);
  record_->opened_urls.push_back(url);
  return {};
}

}  // namespace webshell::testing

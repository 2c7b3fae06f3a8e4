#pragma once
// In-memory platform for tests: windows, navigations and desktop calls become records,
// and tests inject events.
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "webshell/app.h"
#include "webshell/backend.h"
#include "webshell/bridge.h"

namespace webshell::testing {

struct MemoryWindow;

// Shared log of everything the platform was asked to do, in order.
struct MemoryRecord {
  std::vector<std::string> calls;            // "main:show", "main:hide", "open:https://..."
  std::vector<std::string> opened_urls;
  std::map<std::string, MemoryWindow*> windows;
  std::map<std::string, std::string> failing;  // call -> error; "main:hide" fails
  std::optional<std::string> fail_create;      // label whose creation fails
  std::optional<Monitor> monitor = Monitor{"primary", {0, 0}, {1920, 1080}, 1.0, {0, 0}, {1920, 1080}};
  std::vector<Monitor> monitors{Monitor{"primary", {0, 0}, {1920, 1080}, 1.0, {0, 0}, {1920, 1080}}};
  PhysicalSize frame;  // what the frame of a decorated window adds to its inner size
  bool loop_gone = false;
  std::map<std::string, TrayCore*> trays;  // live tray icons by id
  std::vector<std::string> shown_menus;    // tray ids whose menu opened

  // Test side: the user picks a menu item; a check item turns over first, as on screen.
  void choose_menu_item(const std::string& tray, const std::string& id);
};

struct MemoryWindow final : WindowBackend {
  MemoryWindow(std::shared_ptr<MemoryRecord> record, WindowCore& core, const WindowAttributes& attrs);
  ~MemoryWindow() override;

  Result<void> show() override;
  Result<void> hide() override;
  Result<void> set_focus() override;
  Result<void> minimize() override;
  Result<void> unminimize() override;
  Result<void> maximize() override;
  Result<void> unmaximize() override;
  Result<void> set_fullscreen(bool on) override;
  Result<void> set_position(PhysicalPosition position) override;
  Result<void> set_size(PhysicalSize size) override;
  Result<void> set_ignore_cursor_events(bool ignore) override;
  Result<void> set_decorations(bool on) override;
  Result<void> start_dragging() override;
  Result<void> navigate(const std::string& url) override;
  // `live`, with the outer size that the inner size and the frame give.
  WindowState state() const override;
  std::string url() const override { return current_url; }
  void release() override { released = true; }

  // Test side: a top-level navigation as the page would start it; true when it went ahead.
  bool attempt_navigation(const std::string& url);
  // Test side: a page of the window asks for a new window at `url` (empty: it named none),
  // on a gesture of the user's; the window that opened, if one did.
  MemoryWindow* request_new_window(const std::string& url);
  // Test side: the user closes the window; true when it was allowed to close.
  bool request_close();
  // Test side: the user drops files on the window. The shell's drag-and-drop handler turns
  // them into a DragDrop event; without it they go to the page. True when the page got them.
  bool drop_files(std::vector<std::filesystem::path> paths);
  // Test side: the page at `page_url` calls a command through the page-command bridge, with
  // the invoke key that the shell handed it unless another is given; returns the answer.
  PageCallAnswer invoke(const std::string& page_url, const std::string& command,
                        JsonValue args = JsonValue::object(), std::optional<std::string> key = std::nullopt);
  // Test side: the page at `page_url` posts a message as the platform's transport receives
  // it (JSON text); returns the answer as the transport sends it back.
  std::string post(const std::string& page_url, std::string_view message);

  std::shared_ptr<MemoryRecord> record;
  WindowCore& core;
  WindowAttributes attrs;
  WindowState live;
  std::string current_url;
  std::vector<std::string> history;  // every address the window loaded
  std::vector<std::vector<std::filesystem::path>> page_drops;  // files the page was given
  bool ignore_cursor_events = false;
  bool released = false;

 private:
  Result<void> step(const std::string& name);
};

class MemoryBackend final : public Backend {
 public:
  MemoryBackend() : record_(std::make_shared<MemoryRecord>()) {}

  std::shared_ptr<MemoryRecord> record() const { return record_; }
  // Actions the loop runs, in order, after the setup step.
  void schedule(std::function<void()> action) { queue_.push_back(std::move(action)); }
  // When the queue runs dry without an exit request, the session ends (code 0).

  Result<std::unique_ptr<WindowBackend>> create_window(WindowCore& core, const WindowAttributes& attrs) override;
  int run(AppCore& core) override;
  bool post_exit(int code) override;
  std::optional<Monitor> primary_monitor() override { return record_->monitor; }
  std::vector<Monitor> monitors() override { return record_->monitors; }
  Result<void> open_url(const std::string& url) override;
  Result<std::unique_ptr<TrayBackend>> create_tray(TrayCore& core) override;

  std::optional<std::string> setup_error;  // what the setup step returned, if it failed

 private:
  std::shared_ptr<MemoryRecord> record_;
  std::deque<std::function<void()>> queue_;
  std::optional<int> exit_code_;
  bool running_ = false;
};

}  // namespace webshell::testing

#pragma once
// Remembers where windows were: size, place, maximised, visible, frame and full screen,
// per window label, in a JSON file in the roaming app folder.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "webshell/plugin.h"

namespace webshell {

class AppCore;

namespace WindowStateFlags {
inline constexpr std::uint32_t SIZE = 1;
inline constexpr std::uint32_t POSITION = 2;
inline constexpr std::uint32_t MAXIMIZED = 4;
inline constexpr std::uint32_t VISIBLE = 8;
inline constexpr std::uint32_t DECORATIONS = 16;
inline constexpr std::uint32_t FULLSCREEN = 32;
inline constexpr std::uint32_t ALL = 63;
}  // namespace WindowStateFlags

struct WindowStateRecord {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t prev_x = 0;
  std::int32_t prev_y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;
  bool operator==(const WindowStateRecord&) const = default;
};

using WindowStateCache = std::map<std::string, WindowStateRecord>;

// The file's text: two-space indentation, no newline at the end.
std::string write_window_states(const WindowStateCache& cache);
// nullopt when the text breaks any rule of the format: the file is then ignored whole.
std::optional<WindowStateCache> read_window_states(std::string_view text);

struct WindowStateSettings {
  std::uint32_t flags = WindowStateFlags::ALL;
  std::string file_name = ".window-state.json";
  std::set<std::string> deny_list;
};

class WindowStatePlugin final : public Plugin {
 public:
  explicit WindowStatePlugin(WindowStateSettings settings) : settings_(std::move(settings)) {}

  std::string_view name() const override { return "window-state"; }
  Result<void> initialize(App& app) override;  // load_window_states
  void on_window_created(Window& window) override;
  void on_window_event(Window& window, const WindowEvent& event) override;
  void on_run_event(App& app, const RunEvent& event) override;

  Result<void> restore_window_state(App& app, Window& window, std::uint32_t flags);
  Result<void> save_window_states(App& app, std::uint32_t flags);
  WindowStateCache cache() const;

 private:
  WindowStateSettings settings_;
  AppCore* core_ = nullptr;  // the application that owns this facility
  mutable std::mutex cache_lock_;
  std::mutex restore_lock_;
  WindowStateCache cache_;
};

// Refreshes a record from the live window.
Result<void> capture_window_state(const Window& window, WindowStateRecord& record, std::uint32_t flags);

}  // namespace webshell

#pragma once
// Notification-area icon with a native menu: plain items, check items, separators.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "webshell/geometry.h"
#include "webshell/icon.h"
#include "webshell/result.h"

namespace webshell {

class App;

// A menu entry; a shared handle, so a handler can keep the item the menu shows.
class MenuItem {
 public:
  enum class Kind { Item, Check, Separator };

  static Result<MenuItem> item(App& app, std::string id, std::string text, bool enabled,
                               std::optional<std::string> accelerator = std::nullopt);
  static Result<MenuItem> check(App& app, std::string id, std::string text, bool enabled, bool checked,
                                std::optional<std::string> accelerator = std::nullopt);
  static Result<MenuItem> separator(App& app);

  Kind kind() const { return data_->kind; }
  const std::string& id() const { return data_->id; }
  const std::string& text() const { return data_->text; }
  bool enabled() const { return data_->enabled; }
  Result<bool> is_checked() const;
  // Used by the platform when the user toggles the item.
  void set_checked(bool checked) { data_->checked = checked; }

 private:
  struct Data {
    Kind kind = Kind::Item;
    std::string id;
    std::string text;
    bool enabled = true;
    bool checked = false;
  };
  explicit MenuItem(std::shared_ptr<Data> data) : data_(std::move(data)) {}
  std::shared_ptr<Data> data_;
};

struct Menu {
  std::vector<MenuItem> items;
  static Result<Menu> with_items(App& app, std::vector<MenuItem> items);
};

struct MenuEvent {
  std::string id;
};

enum class TrayIconEventKind { Click, DoubleClick, Enter, Move, Leave };
enum class MouseButton { Left, Right, Middle };
enum class MouseButtonState { Up, Down };

struct TrayIconEvent {
  TrayIconEventKind kind = TrayIconEventKind::Click;
  MouseButton button = MouseButton::Left;
  MouseButtonState button_state = MouseButtonState::Up;
  PhysicalPosition position;
};

class TrayIcon;
using MenuEventHandler = std::function<void(App&, const MenuEvent&)>;
using TrayIconEventHandler = std::function<void(TrayIcon&, const TrayIconEvent&)>;

struct TrayAttributes {
  std::string id;
  std::string tooltip;
  std::optional<Menu> menu;
  bool menu_on_left_click = true;
  bool menu_on_right_click = true;
  MenuEventHandler on_menu_event;
  TrayIconEventHandler on_icon_event;
  std::optional<RgbaIcon> icon;
};

// What the platform gives for one icon; destroying it removes the icon.
class TrayBackend {
 public:
  virtual ~TrayBackend() = default;
  // Shows the menu, as after a click that opens it.
  virtual void show_menu() {}
};

class TrayCore;

// A handle to a tray icon; the application keeps the icon until exit.
class TrayIcon {
 public:
  explicit TrayIcon(std::shared_ptr<TrayCore> core) : core_(std::move(core)) {}
  const std::string& id() const;
  TrayCore& core() const { return *core_; }

 private:
  std::shared_ptr<TrayCore> core_;
};

class AppCore;

class TrayCore {
 public:
  TrayCore(AppCore& app, TrayAttributes attrs) : app_(app), attrs_(std::move(attrs)) {}
  const TrayAttributes& attributes() const { return attrs_; }
  // The application that owns the icon.
  App app() const;
  // Called by the platform on the main thread.
  void icon_event(const TrayIconEvent& event);
  void menu_item_chosen(const std::string& id);

 private:
  friend class TrayIconBuilder;
  AppCore& app_;
  TrayAttributes attrs_;
  std::unique_ptr<TrayBackend> backend_;
  std::weak_ptr<TrayCore> self_;
};

class TrayIconBuilder {
 public:
  explicit TrayIconBuilder(std::string id) { attrs_.id = std::move(id); }
  TrayIconBuilder& tooltip(std::string text);
  TrayIconBuilder& menu(Menu menu);
  TrayIconBuilder& show_menu_on_left_click(bool on);
  TrayIconBuilder& on_menu_event(MenuEventHandler handler);
  TrayIconBuilder& on_tray_icon_event(TrayIconEventHandler handler);
  TrayIconBuilder& icon(RgbaIcon icon);
  // Creates the icon; the application keeps it in its tray list until exit.
  Result<TrayIcon> build(App& app);

 private:
  TrayAttributes attrs_;
};

}  // namespace webshell

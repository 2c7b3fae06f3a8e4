/*
 * Builds tray icons and their menus and routes platform events to the application's handlers.
 * MenuItem values share their Data, so the copy stored in a Menu and one kept by a handler see the
 * same checked state. TrayIconBuilder collects attributes, creates a TrayCore, asks the backend
 * for its platform icon and stores the core in the application's tray list; the core then turns
 * icon clicks into menu openings and menu choices into calls of the menu handler.
 */
#include "webshell/tray.h"

#include "webshell/app.h"

namespace webshell {

// A plain item is stored unchecked, and is_checked refuses it regardless of that field.
Result<MenuItem> MenuItem::item(App&, std::string id, std::string text, bool enabled,
                                std::optional<std::string>) {
  return MenuItem(std::make_shared<Data>(Data{Kind::Item, std::move(id), std::move(text), enabled, false}));
}

Result<MenuItem> MenuItem::check(App&, std::string id, std::string text, bool enabled, bool checked,
                                 std::optional<std::string>) {
  return MenuItem(std::make_shared<Data>(Data{Kind::Check, std::move(id), std::move(text), enabled, checked}));
}

Result<MenuItem> MenuItem::separator(App&) { return MenuItem(std::make_shared<Data>(Data{Kind::Separator, {}, {}, true, false})); }

// Only check items answer; asking a plain item or a separator gives an error naming its id.
Result<bool> MenuItem::is_checked() const {
  if (data_->kind != Kind::Check) return fail("\"" + data_->id + "\" is not a check item");
  return data_->checked;
}

Result<Menu> Menu::with_items(App&, std::vector<MenuItem> items) { return Menu{std::move(items)}; }

App TrayCore::app() const { return app_.handle(); }

const std::string& TrayIcon::id() const { return core_->attributes().id; }

void TrayCore::icon_event(const TrayIconEvent& event) {
  if (attrs_.on_icon_event) {
    // The handle is built from self_, so the handler holds a shared reference to the core for the
    // call.
    TrayIcon icon(self_.lock());
    attrs_.on_icon_event(icon, event);
  }
  // After the handler: a release opens the menu when that button is set to.
  if (event.kind != TrayIconEventKind::Click || event.button_state != MouseButtonState::Up || !backend_) return;
  // A press, a double click, the middle button or any other event kind never opens the menu.
  if ((event.button == MouseButton::Left && attrs_.menu_on_left_click) ||
      (event.button == MouseButton::Right && attrs_.menu_on_right_click))
    backend_->show_menu();
}

void TrayCore::menu_item_chosen(const std::string& id) {
  if (!attrs_.on_menu_event) return;
  App app = this->app();
  attrs_.on_menu_event(app, MenuEvent{id});
}

TrayIconBuilder& TrayIconBuilder::tooltip(std::string text) { attrs_.tooltip = std::move(text); return *this; }
TrayIconBuilder& TrayIconBuilder::menu(Menu menu) { attrs_.menu = std::move(menu); return *this; }
TrayIconBuilder& TrayIconBuilder::show_menu_on_left_click(bool on) { attrs_.menu_on_left_click = on; return *this; }
TrayIconBuilder& TrayIconBuilder::on_menu_event(MenuEventHandler h) { attrs_.on_menu_event = std::move(h); return *this; }
TrayIconBuilder& TrayIconBuilder::on_tray_icon_event(TrayIconEventHandler h) { attrs_.on_icon_event = std::move(h); return *this; }
TrayIconBuilder& TrayIconBuilder::icon(RgbaIcon icon) { attrs_.icon = std::move(icon); return *this; }

Result<TrayIcon> TrayIconBuilder::build(App& app) {
  auto core = std::make_shared<TrayCore>(app.core(), attrs_);
  // self_ must be set before any event arrives, since icon_event builds the handler's TrayIcon
  // from it.
  core->self_ = core;
  auto backend = app.core().backend().create_tray(*core);
  // On failure the core is dropped and nothing joins the tray list.
  if (!backend) return std::unexpected(backend.error());
  core->backend_ = std::move(*backend);
  app.core().tray_icons().push_back(core);
  return TrayIcon(core);
}

}  // namespace webshell

#pragma once
// The requests of com.canonical.dbusmenu, apart from the bus: a method name and its
// arguments in, a reply or a D-Bus error out. Any caller on the session bus may send them,
// so the work and the reply of one request stay bounded whatever its arguments.
#include <gio/gio.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "webshell/tray.h"

namespace webshell::gtk {

struct VariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// A property of a menu item, as a bit of a set.
enum MenuProperty : unsigned {
  PROPERTY_TYPE = 1,
  PROPERTY_LABEL = 2,
  PROPERTY_ENABLED = 4,
  PROPERTY_TOGGLE_TYPE = 8,
  PROPERTY_TOGGLE_STATE = 16,
  PROPERTY_CHILDREN_DISPLAY = 32,
  ALL_PROPERTIES = 63,
};

struct DbusMenuAnswer {
  // The reply's arguments as a tuple; empty when the request is refused.
  VariantPtr reply;
  // The refusal: a code of G_DBUS_ERROR and its message.
  GDBusError error = G_DBUS_ERROR_FAILED;
  std::string message;
  // Items to activate once the answer has gone out, in the order asked.
  std::vector<gint32> clicked;
};

class DbusMenuRequests {
 public:
  // The longest list a request may carry (ids, property names, events). A host asks for
  // the few items a menu has; longer lists are refused before any work is done on them.
  static constexpr std::size_t MAX_LIST = 1024;

  // Items get ids 1, 2, ... in menu order; 0 is the root.
  explicit DbusMenuRequests(std::vector<MenuItem> items) : items_(std::move(items)) {}

  // The interface's description: its methods' arguments and its signals.
  static GDBusInterfaceInfo* interface_info();
  // Answers one method call; `parameters` is the tuple of its arguments (null for none).
  DbusMenuAnswer answer(std::string_view method, GVariant* parameters) const;
  // An item's properties (the root's for 0) among `wanted`, as an a{sv}; floating.
  GVariant* properties(gint32 id, unsigned wanted) const;
  const std::vector<MenuItem>& items() const { return items_; }
  const MenuItem* item(gint32 id) const;

 private:
  GVariant* layout(gint32 id, gint32 depth, unsigned wanted) const;
  // Whether a "clicked" event on the item does something.
  bool activates(gint32 id) const;

  std::vector<MenuItem> items_;
};

}  // namespace webshell::gtk

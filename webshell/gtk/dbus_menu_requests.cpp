/*
 * Answers com.canonical.dbusmenu method calls against a fixed list of menu items, with no bus
 * involved. answer() looks the method up in the introspection XML, checks the arguments against
 * its in-argument types and caps the length of every list argument, and only then builds a reply
 * from properties() and layout(). Item ids are positions in items_ plus one, and the root (id 0)
 * has only the children-display property. Clicks are not run here; they come back in the answer's
 * clicked list for the caller to act on after replying.
 */
#include "webshell/gtk/dbus_menu_requests.h"

#include <array>
#include <unordered_set>
#include <utility>

namespace webshell::gtk {
namespace {

// The layout never changes once exported.
constexpr guint32 REVISION = 1;

// Parsed once by interface_info(). answer() derives each method's expected argument tuple from
// these in-args, so the formats read with g_variant_get further down must match the types declared
// here.
constexpr const char* INTROSPECTION = R"xml(
<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg type="i" name="parentId" direction="in"/>
      <arg type="i" name="recursionDepth" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="u" name="revision" direction="out"/>
      <arg type="(ia{sv}av)" name="layout" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="a(ia{sv})" name="properties" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="eventId" direction="in"/>
      <arg type="v" name="data" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" name="events" direction="in"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg type="i" name="id" direction="in"/>
      <arg type="b" name="needUpdate" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="ai" name="updatesNeeded" direction="out"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg type="a(ia{sv})" name="updatedProps"/>
      <arg type="a(ias)" name="removedProps"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg type="u" name="revision"/>
      <arg type="i" name="parent"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg type="i" name="id"/>
      <arg type="u" name="timestamp"/>
    </signal>
  </interface>
</node>)xml";

// Maps each property name a host may ask for to its MenuProperty bit. Any name not listed here
// counts as bit 0 and so adds nothing to a wanted set.
constexpr std::array<std::pair<std::string_view, unsigned>, 6> PROPERTY_NAMES{{
    {"type", PROPERTY_TYPE},
    {"label", PROPERTY_LABEL},
    {"enabled", PROPERTY_ENABLED},
    {"toggle-type", PROPERTY_TOGGLE_TYPE},
    {"toggle-state", PROPERTY_TOGGLE_STATE},
    {"children-display", PROPERTY_CHILDREN_DISPLAY},
}};

// A linear scan over the six known names. An unknown name returns 0, which leaves a set unchanged
// when OR-ed in.
unsigned property_bit(std::string_view name) {
  for (const auto& [known, bit] : PROPERTY_NAMES)
    if (known == name) return bit;
  return 0;
}

// The properties a list of names asks for: one pass over the list, whatever the number of
// items asked about. An empty list asks for every property.
unsigned wanted_properties(GVariant* names) {
  if (g_variant_n_children(names) == 0) return ALL_PROPERTIES;
  // The loop stops once every bit is set. For example, ["label", "bogus"] gives 2 | 0 = 2, so only
  // labels are sent.
  unsigned wanted = 0;
  GVariantIter iter;
  g_variant_iter_init(&iter, names);
  const gchar* name = nullptr;
  while (wanted != ALL_PROPERTIES && g_variant_iter_next(&iter, "&s", &name)) wanted |= property_bit(name);
  return wanted;
}

// In a label "_" marks the access key; our texts mean their underscores literally.
std::string label_text(const std::string& text) {
  // Each underscore is doubled, so "my_file" becomes "my__file". The host then shows a single
  // underscore and takes no access key from it.
  std::string out;
  for (char c : text) {
    if (c == '_') out += '_';
    out += c;
  }
  return out;
}

// Joins the in-argument signatures inside parentheses. GetLayout gives "(iias)", and a method with
// no in-arguments gives "()".
std::string tuple_signature(GDBusArgInfo** args) {
  std::string signature = "(";
  for (auto arg = args; arg && *arg; ++arg) signature += (*arg)->signature;
  return signature + ")";
}

// g_variant_ref_sink takes ownership of a floating value, so the answer holds the only reference
// and VariantUnref releases it.
DbusMenuAnswer reply(GVariant* value) {
  DbusMenuAnswer answer;
  answer.reply.reset(g_variant_ref_sink(value));
  return answer;
}

// The reply is left empty, which is how a caller tells a refusal from an answer.
DbusMenuAnswer refuse(GDBusError code, std::string message) {
  DbusMenuAnswer answer;
  answer.error = code;
  answer.message = std::move(message);
  return answer;
}

DbusMenuAnswer unknown_id(gint32 id) { return refuse(G_DBUS_ERROR_INVALID_ARGS, "no menu item " + std::to_string(id)); }

}  // namespace

// The node info is parsed once, on the first call, and is not freed here. Every later call
// therefore returns the same interface pointer.
GDBusInterfaceInfo* DbusMenuRequests::interface_info() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(INTROSPECTION, nullptr);
  return node->interfaces[0];
}

// Ids 1..size map to items_[id - 1]. With three items, id 3 gives items_[2], while ids 0, 4 and
// any negative id give nullptr.
const MenuItem* DbusMenuRequests::item(gint32 id) const {
  if (id < 1 || std::size_t(id) > items_.size()) return nullptr;
  return &items_[std::size_t(id) - 1];
}

// Unknown ids, disabled items and separators all ignore clicks.
bool DbusMenuRequests::activates(gint32 id) const {
  const MenuItem* it = item(id);
  return it && it->enabled() && it->kind() != MenuItem::Kind::Separator;
}

// Every value is created floating. add() either passes it to the builder, which sinks it, or sinks
// and unrefs it so an unwanted value does not leak. Separators report only their type; other items
// report label and enabled, and check items add toggle-type and toggle-state.
GVariant* DbusMenuRequests::properties(gint32 id, unsigned wanted) const {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
  auto add = [&](MenuProperty property, const char* name, GVariant* value) {
    if (wanted & property) g_variant_builder_add(&b, "{sv}", name, value);
    else g_variant_unref(g_variant_ref_sink(value));
  };
  if (const MenuItem* it = item(id)) {
    if (it->kind() == MenuItem::Kind::Separator) {
      add(PROPERTY_TYPE, "type", g_variant_new_string("separator"));
    } else {
      add(PROPERTY_LABEL, "label", g_variant_new_string(label_text(it->text()).c_str()));
      add(PROPERTY_ENABLED, "enabled", g_variant_new_boolean(it->enabled()));
    }
    if (it->kind() == MenuItem::Kind::Check) {
      add(PROPERTY_TOGGLE_TYPE, "toggle-type", g_variant_new_string("checkmark"));
      // A check item with no known state is reported as unchecked (0).
      add(PROPERTY_TOGGLE_STATE, "toggle-state", g_variant_new_int32(it->is_checked().value_or(false) ? 1 : 0));
    }
  } else {
    // Reached for id 0, because answer() refuses ids that have no item before asking for their
    // properties.
    add(PROPERTY_CHILDREN_DISPLAY, "children-display", g_variant_new_string("submenu"));
  }
  return g_variant_builder_end(&b);
}

GVariant* DbusMenuRequests::layout(gint32 id, gint32 depth, unsigned wanted) const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  // Only the root has children; a negative depth means all levels.
  if (id == 0 && depth != 0)
    for (std::size_t i = 0; i < items_.size(); ++i)
      g_variant_builder_add(&children, "v", layout(gint32(i + 1), depth > 0 ? depth - 1 : depth, wanted));
  // With depth 0 the root comes back with an empty child list. With depth 1 or -1, each item comes
  // back with an empty list of its own. The "@a{sv}" consumes the floating properties dictionary.
  return g_variant_new("(i@a{sv}av)", id, properties(id, wanted), &children);
}

// The checks run in order: the method must exist, the arguments must have its types, and every
// list must be short. No request work is done until all three pass.
DbusMenuAnswer DbusMenuRequests::answer(std::string_view method, GVariant* parameters) const {
  const std::string name(method);
  const GDBusMethodInfo* info = g_dbus_interface_info_lookup_method(interface_info(), name.c_str());
  if (!info) return refuse(G_DBUS_ERROR_UNKNOWN_METHOD, "no method " + name);
  // GDBus checks a call against the interface before it gets here; other callers may not.
  const std::string signature = tuple_signature(info->in_args);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(signature.c_str())))
    return refuse(G_DBUS_ERROR_INVALID_ARGS, name + " takes " + signature);
  // Counting a list's entries costs nothing; walking them is what a long one would cost.
  for (gsize i = 0, n = g_variant_n_children(parameters); i < n; ++i) {
    // Each tuple child is a new reference that arg releases. Only arrays are measured, so for
    // example 1025 ids are refused with LIMITS_EXCEEDED.
    VariantPtr arg(g_variant_get_child_value(parameters, i));
    if (g_variant_is_of_type(arg.get(), G_VARIANT_TYPE_ARRAY) && g_variant_n_children(arg.get()) > MAX_LIST)
      return refuse(G_DBUS_ERROR_LIMITS_EXCEEDED, name + " takes lists of at most " + std::to_string(MAX_LIST) +
                                                      " entries, not " + std::to_string(g_variant_n_children(arg.get())));
  }

  if (method == "GetLayout") {
    gint32 parent = 0, depth = 0;
    GVariant* names = nullptr;
    // "@as" yields a new reference to the names, which hold releases on every return path.
    g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
    const VariantPtr hold(names);
    // The parent must be the root or an existing item. The revision never changes.
    if (parent != 0 && !item(parent)) return unknown_id(parent);
    return reply(g_variant_new("(u@(ia{sv}av))", REVISION, layout(parent, depth, wanted_properties(names))));
  }
  if (method == "GetGroupProperties") {
    GVariant* id_list = nullptr;
    GVariant* names = nullptr;
    g_variant_get(parameters, "(@ai@as)", &id_list, &names);
    const VariantPtr hold_ids(id_list), hold_names(names);
    const unsigned wanted = wanted_properties(names);
    gsize count = 0;
    // The ids are read in place from the serialized array, count of them.
    const auto* ids = static_cast<const gint32*>(g_variant_get_fixed_array(id_list, &count, sizeof(gint32)));
    GVariantBuilder out;
    g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
    // Each item once, however often it is asked for; unknown ids are left out.
    std::vector<bool> answered(items_.size() + 1);
    auto add = [&](gint32 id) {
      if (id < 0 || std::size_t(id) > items_.size() || answered[std::size_t(id)]) return;
      answered[std::size_t(id)] = true;
      g_variant_builder_add(&out, "(i@a{sv})", id, properties(id, wanted));
    };
    // An empty id list asks about every id from the root (0) through the last item.
    if (count == 0)
      for (std::size_t i = 0; i <= items_.size(); ++i) add(gint32(i));
    for (gsize i = 0; i < count; ++i) add(ids[i]);
    return reply(g_variant_new("(a(ia{sv}))", &out));
  }
  if (method == "GetProperty") {
    gint32 id = 0;
    const gchar* key = nullptr;
    g_variant_get(parameters, "(i&s)", &id, &key);
    if (id != 0 && !item(id)) return unknown_id(id);
    // Only the asked property's bit is wanted, so an unknown key, or "label" asked of the root,
    // yields no value and is refused.
    const VariantPtr props(g_variant_ref_sink(properties(id, property_bit(key))));
    GVariant* value = g_variant_lookup_value(props.get(), key, nullptr);
    if (!value)
      return refuse(G_DBUS_ERROR_INVALID_ARGS, "menu item " + std::to_string(id) + " has no such property");
    DbusMenuAnswer answer = reply(g_variant_new("(v)", value));
    // The "(v)" reply took its own reference to value, so the one from the lookup is dropped here.
    g_variant_unref(value);
    return answer;
  }
  if (method == "Event") {
    gint32 id = 0;
    const gchar* kind = nullptr;
    // The event's data and timestamp are skipped.
    g_variant_get(parameters, "(i&svu)", &id, &kind, nullptr, nullptr);
    if (id != 0 && !item(id)) return unknown_id(id);
    // A known id gets an empty reply even when its event does nothing.
    DbusMenuAnswer answer = reply(g_variant_new("()"));
    // The host's other events ("opened", "hovered", ...) need nothing.
    if (std::string_view(kind) == "clicked" && activates(id)) answer.clicked.push_back(id);
    return answer;
  }
  if (method == "EventGroup") {
    // Events on known ids are handled in order, and each unknown id is reported once in idErrors.
    // With three items, events on ids 1, 7, 7 run item 1 and return [7].
    const VariantPtr events(g_variant_get_child_value(parameters, 0));
    GVariantIter iter;
    g_variant_iter_init(&iter, events.get());
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    std::unordered_set<gint32> unknown;
    std::vector<gint32> clicked;
    bool any_known = false;
    gint32 id = 0;
    const gchar* kind = nullptr;
    while (g_variant_iter_next(&iter, "(i&svu)", &id, &kind, nullptr, nullptr)) {
      if (id == 0 || item(id)) {
        any_known = true;
        if (std::string_view(kind) == "clicked" && activates(id)) clicked.push_back(id);
      } else if (unknown.insert(id).second) {
        g_variant_builder_add(&errors, "i", id);
      }
    }
    // The call is refused only when every event names an unknown id; an empty event list gets an
    // empty idErrors.
    if (g_variant_n_children(events.get()) > 0 && !any_known) {
      // The unfinished builder is cleared so that its contents are freed.
      g_variant_builder_clear(&errors);
      return refuse(G_DBUS_ERROR_INVALID_ARGS, "no event names a menu item");
    }
    DbusMenuAnswer answer = reply(g_variant_new("(ai)", &errors));
    answer.clicked = std::move(clicked);
    return answer;
  }
  // The layout never changes, so the host never needs to fetch it again.
  if (method == "AboutToShow") return reply(g_variant_new("(b)", FALSE));
  // AboutToShowGroup: nothing to update, ever.
  return reply(g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                             g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
}

}  // namespace webshell::gtk

// The tray menu's requests on the session bus, as any caller there may send them: each item
// answered once, lists beyond the limit refused, clicks only on items that act.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "test_app.h"
#include "webshell/gtk/dbus_menu_requests.h"

namespace {

using webshell::MenuItem;
using webshell::gtk::DbusMenuAnswer;
using webshell::gtk::DbusMenuRequests;

// Each test builds a fresh fixture, so every test gets its own app and its own six menu items, and
// nothing is shared between tests.
class DbusMenuRequestsTest : public ::testing::Test {
 protected:
  DbusMenuRequestsTest() {
    auto& app = t.app;
    // The expectations rely on ids following this list from 1, with 0 as the root: 1 Open, 2 Pemo
    // (checked), 3 Auto_start (unchecked), 4 the separator, 5 Quit and 6 Later (disabled).
    items = {*MenuItem::item(app, "open", "Open", true), *MenuItem::check(app, "pemo", "Pemo", true, true),
             *MenuItem::check(app, "auto", "Auto_start", true, false), *MenuItem::separator(app),
             *MenuItem::item(app, "quit", "Quit", true), *MenuItem::item(app, "later", "Later", false)};
  }

  // The arguments as GVariant text, read as the method's argument types.
  DbusMenuAnswer ask(const char* method, const std::string& args) const {
    // The text is parsed against a tuple of the method's declared in-argument types. For example,
    // in-arguments of types i, i and as give "(iias)". A method the interface does not declare
    // gets "()", so any non-empty argument text fails to parse.
    std::string signature = "(";
    if (auto* info = g_dbus_interface_info_lookup_method(DbusMenuRequests::interface_info(), method))
      for (auto arg = info->in_args; *arg; ++arg) signature += (*arg)->signature;
    signature += ")";
    GError* error = nullptr;
    // Passing the type makes a parse fail when the text does not fit the method. A plain "<0>" is
    // read as the variant the type asks for.
    GVariant* parameters = g_variant_parse(G_VARIANT_TYPE(signature.c_str()), args.c_str(), nullptr, nullptr, &error);
    // A failed parse fails the test but still goes on, so answer is then called with null
    // parameters.
    EXPECT_TRUE(parameters) << method << " " << args << ": " << (error ? error->message : "");
    g_clear_error(&error);
    // The parsed value may be a floating reference. Sinking it gives this function a reference it
    // owns, which the unref below releases after answer has used it.
    if (parameters) g_variant_ref_sink(parameters);
    // A new DbusMenuRequests is made over the same items for each request, so no state carries
    // from one call to the next.
    DbusMenuAnswer answer = DbusMenuRequests(items).answer(method, parameters);
    if (parameters) g_variant_unref(parameters);
    return answer;
  }

  // Errors are rendered as "<D-Bus error name>: <message>" and replies as printed GVariant text.
  // One string form lets both kinds be compared with a single expected value.
  static std::string text(const DbusMenuAnswer& answer) {
    if (!answer.reply) {
      // The error as the caller reads it.
      GError* error = g_error_new_literal(G_DBUS_ERROR, answer.error, answer.message.c_str());
      // The G_DBUS_ERROR code maps to its bus name, for example
      // "org.freedesktop.DBus.Error.InvalidArgs", as the OtherRequests expectations show.
      gchar* name = g_dbus_error_encode_gerror(error);
      std::string out = std::string(name) + ": " + answer.message;
      g_free(name);
      g_error_free(error);
      return out;
    }
    // FALSE leaves out type annotations, so the text reads like "([(1, {'label': <'Open'>})],)".
    gchar* printed = g_variant_print(answer.reply.get(), FALSE);
    std::string out = printed;
    g_free(printed);
    return out;
  }

  // This builds GVariant array text. For example, repeated("1", 3) gives "[1, 1, 1]", and a count
  // of 0 gives "[]".
  static std::string repeated(const std::string& entry, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += (i ? ", " : "") + entry;
    return "[" + out + "]";
  }

  // Members are destroyed in reverse order of declaration, so declaring t before items makes the
  // app outlive the items made from it.
  tavrin::testing::TestApp t = tavrin::testing::make_test_app();
  std::vector<MenuItem> items;
};

// In the first case, [2, 2, 1, 2, 0, 99, -1, 2] answers 2, 1 and 0: each id appears once, at its
// first position, and 99 and -1 are dropped. The root has no label, so its map is empty. Unknown
// names such as 'nothing' are skipped, and the ids keep the order they were asked in rather than
// being sorted.
TEST_F(DbusMenuRequestsTest, GroupPropertiesAnswerEachKnownItemOnce) {
  struct Case {
    const char* args;
    const char* reply;
  };
  const Case cases[] = {
      {"([2, 2, 1, 2, 0, 99, -1, 2], ['label'])", "([(2, {'label': <'Pemo'>}), (1, {'label': <'Open'>}), (0, {})],)"},
      {"([4, 3, 3], ['type', 'toggle-state', 'nothing', 'type'])",
       "([(4, {'type': <'separator'>}), (3, {'toggle-state': <0>})],)"},
      {"([3], ['enabled', 'label'])", "([(3, {'label': <'Auto__start'>, 'enabled': <true>})],)"},
      {"([6, 2], ['x'])", "([(6, {}), (2, {})],)"},
      {"([99, -1, 7], [])", "([],)"},
      // No ids: every item, the root first.
      {"([], ['enabled'])",
       "([(0, {}), (1, {'enabled': <true>}), (2, {'enabled': <true>}), (3, {'enabled': <true>}), (4, {}), "
       "(5, {'enabled': <true>}), (6, {'enabled': <false>})],)"},
      {"([0], [])", "([(0, {'children-display': <'submenu'>})],)"},
  };
  for (const auto& c : cases) EXPECT_EQ(text(ask("GetGroupProperties", c.args)), c.reply) << c.args;
  // An empty name list answers every property the item has. A checked item gets toggle-state 1,
  // and the third case shows an unchecked one gets 0.
  EXPECT_EQ(text(ask("GetGroupProperties", "([2], [])")),
            "([(2, {'label': <'Pemo'>, 'enabled': <true>, 'toggle-type': <'checkmark'>, 'toggle-state': <1>})],)");
}

TEST_F(DbusMenuRequestsTest, ListsBeyondTheLimitAreRefused) {
  // Each list may hold MAX_LIST entries. One more entry is refused before any item is looked at.
  const std::size_t limit = DbusMenuRequests::MAX_LIST;
  struct Case {
    const char* method;
    std::string args_at_limit, args_beyond;
  };
  const Case cases[] = {
      {"GetGroupProperties", "(" + repeated("1", limit) + ", ['label'])", "(" + repeated("1", limit + 1) + ", [])"},
      {"GetGroupProperties", "([1], " + repeated("'x'", limit) + ")", "([1], " + repeated("'x'", limit + 1) + ")"},
      {"GetLayout", "(0, -1, " + repeated("'label'", limit) + ")", "(0, -1, " + repeated("'label'", limit + 1) + ")"},
      {"EventGroup", "(" + repeated("(1, 'hovered', <0>, 0)", limit) + ",)",
       "(" + repeated("(1, 'hovered', <0>, 0)", limit + 1) + ",)"},
      {"AboutToShowGroup", "(" + repeated("1", limit) + ",)", "(" + repeated("1", limit + 1) + ",)"},
      // The call that froze the client: 60,000 ids, each asked 60,000 names.
      {"GetGroupProperties", "([1], ['x'])", "(" + repeated("1", 60000) + ", " + repeated("'x'", 60000) + ")"},
  };
  for (const auto& c : cases) {
    // At the limit the request must still succeed. Only the count over the limit triggers the
    // refusal.
    const DbusMenuAnswer within = ask(c.method, c.args_at_limit);
    EXPECT_TRUE(within.reply) << c.method << ": " << within.message;
    const DbusMenuAnswer beyond = ask(c.method, c.args_beyond);
    EXPECT_FALSE(beyond.reply) << c.method;
    EXPECT_EQ(beyond.error, G_DBUS_ERROR_LIMITS_EXCEEDED) << c.method;
    // A refused EventGroup runs none of its clicks, even for events that would otherwise act.
    EXPECT_TRUE(beyond.clicked.empty()) << c.method;
  }
  // The limit applies to the count asked for, not to the answer. MAX_LIST copies of id 1 and of
  // 'label' still collapse to one entry with one property.
  EXPECT_EQ(text(ask("GetGroupProperties", "(" + repeated("1", limit) + ", " + repeated("'label'", limit) + ")")),
            "([(1, {'label': <'Open'>})],)");
}

TEST_F(DbusMenuRequestsTest, Layout) {
  struct Case {
    std::string args;
    std::size_t children;
  };
  // Every depth except 0 includes the root's six children, even INT_MIN and INT_MAX. Depth 0 gives
  // the root alone.
  const Case cases[] = {
      {"(0, -1, [])", 6}, {"(0, 1, [])", 6}, {"(0, 0, [])", 0},
      {"(0, " + std::to_string(INT_MIN) + ", [])", 6}, {"(0, " + std::to_string(INT_MAX) + ", [])", 6},
  };
  for (const auto& c : cases) {
    const DbusMenuAnswer answer = ask("GetLayout", c.args);
    ASSERT_TRUE(answer.reply) << c.args << ": " << answer.message;
    // The reply is (revision, (id, properties, children)). Child 1 is the layout tuple, and child
    // 2 of that is the children array. Both calls return new references, which is why both are
    // unreffed below.
    GVariant* layout = g_variant_get_child_value(answer.reply.get(), 1);
    GVariant* children = g_variant_get_child_value(layout, 2);
    EXPECT_EQ(g_variant_n_children(children), c.children) << c.args;
    g_variant_unref(children);
    g_variant_unref(layout);
  }
  // Starting at item 2 gives its own subtree with only the properties asked for, after revision 1.
  EXPECT_EQ(text(ask("GetLayout", "(2, -1, ['label', 'toggle-state'])")),
            "(1, (2, {'label': <'Pemo'>, 'toggle-state': <1>}, []))");
  // An unknown parent id is an argument error rather than an empty layout.
  EXPECT_EQ(ask("GetLayout", "(7, -1, [])").error, G_DBUS_ERROR_INVALID_ARGS);
}

TEST_F(DbusMenuRequestsTest, ClicksOnItemsThatActRunOnceAnswered) {
  struct Case {
    const char* method;
    const char* args;
    const char* reply;
    std::vector<gint32> clicked;
  };
  // Only 'clicked' on an enabled item that is neither the separator nor the root is recorded. Any
  // of these with a known id still answers "()", while an unknown id such as 9 is an error.
  const Case cases[] = {
      {"Event", "(2, 'clicked', <0>, 0)", "()", {2}},
      {"Event", "(2, 'hovered', <0>, 0)", "()", {}},
      {"Event", "(4, 'clicked', <0>, 0)", "()", {}},  // the separator
      {"Event", "(6, 'clicked', <0>, 0)", "()", {}},  // disabled
      {"Event", "(0, 'clicked', <0>, 0)", "()", {}},
      {"Event", "(9, 'clicked', <0>, 0)", nullptr, {}},
      // Unknown ids are reported once each; the known events run in their order.
      {"EventGroup",
       "([(5, 'clicked', <0>, 0), (99, 'clicked', <0>, 0), (1, 'clicked', <''>, 0), (99, 'opened', <0>, 0), "
       "(-3, 'clicked', <0>, 0), (3, 'hovered', <0>, 0), (3, 'clicked', <0>, 0)],)",
       "([99, -3],)", {5, 1, 3}},
      {"EventGroup", "([(99, 'clicked', <0>, 0), (98, 'clicked', <0>, 0)],)", nullptr, {}},
      {"EventGroup", "([],)", "([],)", {}},
  };
  for (const auto& c : cases) {
    const DbusMenuAnswer answer = ask(c.method, c.args);
    // A null expected reply stands for an InvalidArgs error.
    if (c.reply) EXPECT_EQ(text(answer), c.reply) << c.args;
    else EXPECT_EQ(answer.error, G_DBUS_ERROR_INVALID_ARGS) << c.args;
    EXPECT_EQ(answer.clicked, c.clicked) << c.args;
  }
}

TEST_F(DbusMenuRequestsTest, OtherRequests) {
  struct Case {
    const char* method;
    const char* args;
    const char* answer;
  };
  const Case cases[] = {
      {"GetProperty", "(3, 'toggle-type')", "(<'checkmark'>,)"},
      {"GetProperty", "(3, 'label')", "(<'Auto__start'>,)"},
      {"GetProperty", "(0, 'children-display')", "(<'submenu'>,)"},
      {"GetProperty", "(1, 'toggle-state')", "org.freedesktop.DBus.Error.InvalidArgs: menu item 1 has no such property"},
      {"GetProperty", "(9, 'label')", "org.freedesktop.DBus.Error.InvalidArgs: no menu item 9"},
      {"AboutToShow", "(1,)", "(false,)"},
      {"AboutToShowGroup", "([1, 99],)", "([], [])"},
  };
  for (const auto& c : cases) EXPECT_EQ(text(ask(c.method, c.args)), c.answer) << c.method << c.args;

  // These calls go straight to answer, bypassing ask, so that null or wrongly typed parameters
  // reach it unparsed.
  const DbusMenuRequests menu(items);
  EXPECT_EQ(menu.answer("Destroy", nullptr).error, G_DBUS_ERROR_UNKNOWN_METHOD);
  EXPECT_EQ(menu.answer("GetLayout", nullptr).error, G_DBUS_ERROR_INVALID_ARGS);
  // A single int is not GetLayout's argument tuple. It must be refused, not read in part.
  GVariant* wrong = g_variant_ref_sink(g_variant_new("(i)", 1));
  EXPECT_EQ(menu.answer("GetLayout", wrong).error, G_DBUS_ERROR_INVALID_ARGS);
  g_variant_unref(wrong);
}

}  // namespace

// The tray menu's requests, as any caller on the session bus may send them. The first byte
// picks the method; the rest is its arguments, serialised (top bit clear) or as GVariant
// text (top bit set). Every request is answered without fault with a reply of the method's
// type or a D-Bus error; a reply stays small and names each item at most once; lists beyond
// the limit are refused; only items that act are clicked.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "fuzz_check.h"
#include "webshell/app.h"
#include "webshell/gtk/dbus_menu_requests.h"
#include "webshell/testing/memory_backend.h"

namespace {

using webshell::MenuItem;
using webshell::gtk::DbusMenuAnswer;
using webshell::gtk::DbusMenuRequests;
using webshell::gtk::VariantPtr;

constexpr const char* METHODS[] = {"GetLayout", "GetGroupProperties", "GetProperty", "Event",
                                   "EventGroup", "AboutToShow", "AboutToShowGroup", "Unknown"};
// Far above what six items give, far below what a list of 1024 ids would if each were answered.
constexpr gsize MAX_REPLY_BYTES = 16 * 1024;

// A GLib critical is a fault: it aborts, so the fuzzer keeps the input.
const bool CRITICALS_ABORT = (g_log_set_always_fatal(G_LOG_LEVEL_CRITICAL), true);

const DbusMenuRequests& menu() {
  static const DbusMenuRequests requests = [] {
    auto app = webshell::Builder().build({}, std::make_unique<webshell::testing::MemoryBackend>());
    FUZZ_CHECK(app);
    return DbusMenuRequests({*MenuItem::item(*app, "open", "Open", true),
                             *MenuItem::check(*app, "pemo", "Pemo_on", true, true),
                             *MenuItem::check(*app, "auto", "Auto", true, false), *MenuItem::separator(*app),
                             *MenuItem::item(*app, "quit", "Quit", true), *MenuItem::item(*app, "later", "Later", false)});
  }();
  return requests;
}

std::string signature(GDBusArgInfo** args) {
  std::string out = "(";
  for (auto arg = args; arg && *arg; ++arg) out += (*arg)->signature;
  return out + ")";
}

GVariant* arguments(const std::string& type, bool text, const std::uint8_t* data, std::size_t size) {
  if (text) {
    // The bus delivers strings only as UTF-8; GLib's text parser asks the same of its input.
    const std::string source(reinterpret_cast<const char*>(data), size);
    if (!g_utf8_validate(source.data(), static_cast<gssize>(source.size()), nullptr)) return nullptr;
    return g_variant_parse(G_VARIANT_TYPE(type.c_str()), source.c_str(), source.c_str() + source.size(), nullptr,
                           nullptr);
  }
  GBytes* bytes = g_bytes_new(data, size);
  GVariant* raw = g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE(type.c_str()), bytes, FALSE));
  g_bytes_unref(bytes);
  GVariant* normal = g_variant_get_normal_form(raw);
  g_variant_unref(raw);
  return normal;
}

bool has_long_list(GVariant* args) {
  for (gsize i = 0, n = g_variant_n_children(args); i < n; ++i) {
    const VariantPtr arg(g_variant_get_child_value(args, i));
    if (g_variant_is_of_type(arg.get(), G_VARIANT_TYPE_ARRAY) && g_variant_n_children(arg.get()) > DbusMenuRequests::MAX_LIST)
      return true;
  }
  return false;
}

bool known(gint32 id) { return id == 0 || menu().item(id); }

// The ids at the head of each entry of a list of (i...) tuples: known ones, each once.
void check_items_once(GVariant* entries, bool must_be_known) {
  std::unordered_set<gint32> seen;
  for (gsize i = 0, n = g_variant_n_children(entries); i < n; ++i) {
    const VariantPtr entry(g_variant_get_child_value(entries, i));
    gint32 id = 0;
    if (g_variant_is_of_type(entry.get(), G_VARIANT_TYPE_VARIANT)) {
      const VariantPtr inner(g_variant_get_variant(entry.get()));
      g_variant_get_child(inner.get(), 0, "i", &id);
    } else if (g_variant_is_of_type(entry.get(), G_VARIANT_TYPE_INT32)) {
      id = g_variant_get_int32(entry.get());
    } else {
      g_variant_get_child(entry.get(), 0, "i", &id);
    }
    FUZZ_CHECK(seen.insert(id).second);
    FUZZ_CHECK(known(id) == must_be_known);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string method = METHODS[data[0] % std::size(METHODS)];
  const GDBusMethodInfo* info = g_dbus_interface_info_lookup_method(DbusMenuRequests::interface_info(), method.c_str());
  GVariant* args = arguments(info ? signature(info->in_args) : "(i)", data[0] & 0x80, data + 1, size - 1);
  if (!args) return 0;  // text that does not parse, or is not UTF-8
  const VariantPtr hold(args);  // parsed and normal-form values come as our own reference

  const DbusMenuAnswer answer = menu().answer(method, args);
  if (!info) FUZZ_CHECK(!answer.reply && answer.error == G_DBUS_ERROR_UNKNOWN_METHOD);
  if (has_long_list(args)) FUZZ_CHECK(!answer.reply && answer.error == G_DBUS_ERROR_LIMITS_EXCEEDED);
  if (!answer.reply) {
    FUZZ_CHECK(!answer.message.empty() && answer.message.size() < 1024);
    FUZZ_CHECK(answer.clicked.empty());
    return 0;
  }
  GVariant* reply = answer.reply.get();
  FUZZ_CHECK(g_variant_is_of_type(reply, G_VARIANT_TYPE(signature(info->out_args).c_str())));
  FUZZ_CHECK(g_variant_is_normal_form(reply));
  FUZZ_CHECK(g_variant_get_size(reply) <= MAX_REPLY_BYTES);
  if (method == "GetGroupProperties") {
    const VariantPtr entries(g_variant_get_child_value(reply, 0));
    check_items_once(entries.get(), true);
  } else if (method == "GetLayout") {
    const VariantPtr layout(g_variant_get_child_value(reply, 1));
    const VariantPtr children(g_variant_get_child_value(layout.get(), 2));
    check_items_once(children.get(), true);
  } else if (method == "EventGroup") {
    const VariantPtr errors(g_variant_get_child_value(reply, 0));
    check_items_once(errors.get(), false);
  }
  // A click per event at most, and only on an item that acts.
  gsize events = method == "Event" ? 1 : 0;
  if (method == "EventGroup") events = g_variant_n_children(VariantPtr(g_variant_get_child_value(args, 0)).get());
  FUZZ_CHECK(answer.clicked.size() <= events);
  for (gint32 id : answer.clicked) {
    const MenuItem* item = menu().item(id);
    FUZZ_CHECK(item && item->enabled() && item->kind() != MenuItem::Kind::Separator);
  }
  return 0;
}

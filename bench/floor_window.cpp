// The floor that scripts/bench measures the client against: the least a GTK + WebKitGTK
// program does to show a page in a window of the main window's size, with the client's
// rendering-mode rule. No context, facilities, companion window or tray.
//
// With --drop-messages NAME it also has a script message handler of that name, open to every
// frame as the client's bridge is, that answers each message with null without reading it:
// what WebKit itself costs when pages post to a handler.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "webshell/rendering_mode.h"

namespace {

gboolean drop_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  JSCValue* answer = jsc_value_new_null(jsc_value_get_context(value));
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  const char* handler = nullptr;
  if (argc == 4 && std::string_view(argv[1]) == "--drop-messages") {
    handler = argv[2];
    argv[2] = argv[0];
    argv += 2;
    argc -= 2;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s [--drop-messages <handler name>] <page address>\n", argv[0]);
    return 2;
  }
  const char* choice = std::getenv("TAVRIN_RENDERING");
  const webshell::RenderingMode mode =
      webshell::choose_rendering_mode(choice ? choice : "", webshell::has_render_node(), &webshell::gl_renderer_name);
  gtk_init(&argc, &argv);

  WebKitSettings* settings = webkit_settings_new();
  if (mode == webshell::RenderingMode::Software)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* view = webkit_web_view_new_with_settings(settings);
  g_object_unref(settings);
  if (handler) {
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view));
    webkit_user_content_manager_register_script_message_handler_with_reply(content, handler, nullptr);
    g_signal_connect(content, (std::string("script-message-with-reply-received::") + handler).c_str(),
                     G_CALLBACK(drop_message), nullptr);
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 1360, 880);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

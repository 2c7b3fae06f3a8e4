// The floor that scripts/bench measures the client against: the least a GTK + WebKitGTK
// program does to show a page in a window of the main window's size, with the client's
// rendering-mode rule. No context, facilities, companion window or tray.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>

#include "webshell/rendering_mode.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <page address>\n", argv[0]);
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

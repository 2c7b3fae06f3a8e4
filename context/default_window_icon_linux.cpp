// On Linux the window icon is the 32 x 32 image of the application icon, embedded in the
// program and decoded once at start-up.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "context/default_window_icon.h"

namespace tavrin {
namespace embedded {
extern const std::uint8_t window_icon_png[];
extern const std::size_t window_icon_png_size;
}  // namespace embedded

namespace {

constexpr int ICON_SIZE = 32;

GdkPixbuf* decode(const std::uint8_t* data, std::size_t size) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return nullptr;
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, data, size, nullptr) && gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf) g_object_ref(pixbuf);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return pixbuf;
}

}  // namespace

std::optional<webshell::RgbaIcon> load_default_window_icon() {
  GdkPixbuf* decoded = decode(embedded::window_icon_png, embedded::window_icon_png_size);
  if (!decoded) return std::nullopt;
  // Always four 8-bit channels at the icon size, whatever the embedded file holds.
  GdkPixbuf* rgba = gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0);
  g_object_unref(decoded);
  if (!rgba) return std::nullopt;
  if (gdk_pixbuf_get_width(rgba) != ICON_SIZE || gdk_pixbuf_get_height(rgba) != ICON_SIZE) {
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(rgba, ICON_SIZE, ICON_SIZE, GDK_INTERP_BILINEAR);
    g_object_unref(rgba);
    if (!scaled) return std::nullopt;
    rgba = scaled;
  }

  webshell::RgbaIcon icon;
  icon.width = ICON_SIZE;
  icon.height = ICON_SIZE;
  icon.rgba.resize(std::size_t(ICON_SIZE) * ICON_SIZE * 4);
  const int stride = gdk_pixbuf_get_rowstride(rgba);
  const guint8* pixels = gdk_pixbuf_read_pixels(rgba);
  // Rows of a pixbuf may be padded; the icon's are not.
  for (int y = 0; y < ICON_SIZE; ++y)
    std::memcpy(icon.rgba.data() + std::size_t(y) * ICON_SIZE * 4, pixels + std::size_t(y) * stride, ICON_SIZE * 4);
  g_object_unref(rgba);
  return icon;
}

}  // namespace tavrin

#include "webshell/win32/icon_win.h"

#include <cstdint>
#include <vector>

namespace webshell::win32 {

HICON make_icon(const RgbaIcon& image) {
  const std::size_t bytes = std::size_t(image.width) * image.height * 4;
  if (image.width == 0 || image.height == 0 || image.rgba.size() != bytes) return nullptr;

  BITMAPV5HEADER header{};
  header.bV5Size = sizeof(header);
  header.bV5Width = LONG(image.width);
  header.bV5Height = -LONG(image.height);  // rows top to bottom, as the image has them
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;

  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!color || !bits) return nullptr;
  auto* out = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i < bytes; i += 4) {
    out[i] = image.rgba[i + 2];  // B, G, R, A in memory
    out[i + 1] = image.rgba[i + 1];
    out[i + 2] = image.rgba[i];
    out[i + 3] = image.rgba[i + 3];
  }
  // The alpha channel decides; the mask is all zero (rows of whole 16-bit words).
  const std::vector<std::uint8_t> zeros(std::size_t((image.width + 15) / 16 * 2) * image.height, 0);
  HBITMAP mask = CreateBitmap(int(image.width), int(image.height), 1, 1, zeros.data());

  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = color;
  info.hbmMask = mask;
  HICON icon = mask ? CreateIconIndirect(&info) : nullptr;
  DeleteObject(color);
  if (mask) DeleteObject(mask);
  return icon;
}

}  // namespace webshell::win32

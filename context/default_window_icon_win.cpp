// The window icon on Windows: the executable's own application icon (group 32512) at the
// system's large-icon size, turned into RGBA.
#include <windows.h>

#include "context/default_window_icon.h"
#include "context/icon_pixels_win.h"

namespace tavrin {
namespace {

constexpr WORD APP_ICON_ID = 32512;
constexpr std::uint32_t NOT_SUPPORTED = 0x80070032;  // ERROR_NOT_SUPPORTED as an HRESULT

bool valid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// GetSystemMetrics returns 0 when it fails, and this falls back to 32 so the icon load and the
// pixel buffer never get a zero size.
std::uint32_t icon_side(int metric) {
  const int side = GetSystemMetrics(metric);
  return side > 0 ? std::uint32_t(side) : 32;
}

std::expected<webshell::RgbaIcon, IconError> load_icon() {
  const std::uint32_t width = icon_side(SM_CXICON);
  const std::uint32_t height = icon_side(SM_CYICON);

  HMODULE module = GetModuleHandleW(nullptr);
  if (!module) return std::unexpected(IconError{HRESULT_FROM_WIN32(GetLastError()), "no module handle"});
  // Passing the width and height makes LoadImageW return the icon at exactly that size. The same
  // sizes are used later to read the bitmaps, so the buffers and the image agree.
  HANDLE loaded = LoadImageW(module, MAKEINTRESOURCEW(APP_ICON_ID), IMAGE_ICON, int(width), int(height), 0);
  if (!valid(loaded)) return std::unexpected(IconError{HRESULT_FROM_WIN32(GetLastError()), "no icon"});
  // icon_to_rgba takes over the handle and destroys it whatever the outcome.
  return icon_to_rgba(static_cast<HICON>(loaded), width, height);
}

}  // namespace

std::expected<webshell::RgbaIcon, IconError> icon_to_rgba(HICON icon, std::uint32_t width, std::uint32_t height) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) {
    const DWORD error = GetLastError();
    DestroyIcon(icon);
    return std::unexpected(IconError{HRESULT_FROM_WIN32(error), "GetIconInfo failed"});
  }
  // GetIconInfo hands back bitmaps that the caller must delete. Every return after a successful
  // GetIconInfo goes through release exactly once.
  auto release = [&] {
    if (valid(info.hbmColor)) DeleteObject(info.hbmColor);
    if (valid(info.hbmMask)) DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  };
  // A monochrome icon has no colour bitmap, because its mask bitmap carries both images.
  if (!valid(info.hbmColor)) {
    release();
    return std::unexpected(IconError{NOT_SUPPORTED, "monochrome icons are not supported"});
  }

  auto pixels = bitmap_to_rgba(info.hbmColor, width, height);
  if (!pixels) {
    release();
    return std::unexpected(pixels.error());
  }
  std::vector<std::uint8_t>& rgba = *pixels;

  // Icons without any alpha take their transparency from the mask: black is opaque.
  bool any_alpha = false;
  // Only the alpha bytes are checked (indices 3, 7, 11, ...). One non-zero alpha means the icon
  // carries its own transparency and the mask is not read.
  for (std::size_t i = 3; i < rgba.size(); i += 4) {
    if (rgba[i] != 0) {
      any_alpha = true;
      break;
    }
  }
  if (!any_alpha) {
    auto mask = bitmap_to_rgba(info.hbmMask, width, height);
    if (!mask) {
      rgba.clear();
      release();
      return std::unexpected(mask.error());
    }
    const std::size_t count = std::min(rgba.size(), mask->size()) / 4;
    // Black in the mask, read here from its first byte, means opaque. For example, a mask pixel
    // (0,0,0) gives alpha 0xFF, and (255,255,255) gives 0.
    for (std::size_t i = 0; i < count; ++i) rgba[i * 4 + 3] = (*mask)[i * 4] == 0 ? 0xFF : 0x00;
  }

  // GDI delivers B,G,R,A, and swapping bytes 0 and 2 of each pixel yields R,G,B,A. The mask step
  // above only writes byte 3, so the order of the two steps does not matter.
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);

  release();
  return webshell::RgbaIcon{std::move(rgba), width, height};
}

std::expected<std::vector<std::uint8_t>, IconError> bitmap_to_rgba(HBITMAP bitmap, std::uint32_t width,
                                                                   std::uint32_t height) {
  std::vector<std::uint8_t> buffer(std::size_t(width) * height * 4, 0);

  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  format.bmiHeader.biWidth = LONG(width);
  format.bmiHeader.biHeight = -LONG(height);  // negative: rows top to bottom
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;

  HDC dc = CreateCompatibleDC(nullptr);
  const int lines = GetDIBits(dc, bitmap, 0, UINT(height), buffer.data(), &format, DIB_RGB_COLORS);
  // The error is read straight after GetDIBits, before DeleteDC can change it.
  const DWORD error = GetLastError();
  DeleteDC(dc);
  // Anything short of every row counts as a failure, for example "GetDIBits copied 0 of 32 lines".
  if (lines != int(height)) {
    return std::unexpected(IconError{HRESULT_FROM_WIN32(error),
                                     "GetDIBits copied " + std::to_string(lines) + " of " +
                                         std::to_string(height) + " lines"});
  }
  return buffer;
}

std::optional<webshell::RgbaIcon> load_default_window_icon() {
  // Any failure only leaves the window icon out.
  auto icon = load_icon();
  if (!icon) return std::nullopt;
  return std::move(*icon);
}

}  // namespace tavrin

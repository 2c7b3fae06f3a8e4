#pragma once
// Reading icons and GDI bitmaps into plain pixel buffers (Windows only).
#include <windows.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "webshell/icon.h"

namespace tavrin {

struct IconError {
  std::uint32_t code = 0;  // an HRESULT
  std::optional<std::string> text;
};

// The bitmap as width x height 32-bit pixels, rows top to bottom, each pixel in the byte
// order GDI delivers (B, G, R, then alpha or the reserved byte).
std::expected<std::vector<std::uint8_t>, IconError> bitmap_to_rgba(HBITMAP bitmap, std::uint32_t width,
                                                                   std::uint32_t height);

// The icon's colour image at width x height as RGBA. When no pixel has any alpha, the mask
// supplies it (black: opaque, else transparent). Takes the icon over: it is destroyed,
// with its bitmaps, whatever the outcome.
std::expected<webshell::RgbaIcon, IconError> icon_to_rgba(HICON icon, std::uint32_t width, std::uint32_t height);

}  // namespace tavrin

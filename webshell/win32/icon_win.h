#pragma once
// Decoded images as Win32 icons, for window captions and the notification area.
#include <windows.h>

#include "webshell/icon.h"

namespace webshell::win32 {

// An icon of the image at its own size, with its alpha; null when the image is empty or its
// buffer does not match its size. The caller destroys it (DestroyIcon).
HICON make_icon(const RgbaIcon& image);

}  // namespace webshell::win32

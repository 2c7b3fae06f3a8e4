#pragma once
// The assistant's floating window: frameless, transparent, always on top, click-through,
// in the bottom-right corner of the primary monitor.
#include <string_view>

#include "webshell/app.h"
#include "webshell/web/url.h"

namespace tavrin {

inline constexpr std::string_view ASSISTANT_OFF_QUERY = "?off=1";
inline constexpr std::string_view COMPANION_TITLE = "Pemo";
inline constexpr double COMPANION_WIDTH = 280;
inline constexpr double COMPANION_HEIGHT = 460;
inline constexpr double COMPANION_MARGIN_RIGHT = 24;
inline constexpr double COMPANION_MARGIN_BOTTOM = 64;
inline constexpr webshell::LogicalPosition COMPANION_FALLBACK_POSITION{40, 40};

// The companion page, with "?off=1" while the assistant is switched off.
webshell::Url buddy_url(bool assistant_off);
// The same page on another origin. An address that does not parse stops the process with
// "buddy url" and the parser's error.
webshell::Url companion_page_url(std::string_view origin, bool assistant_off);

// Logical top-left corner: 24 px left of the primary monitor's right edge and 64 px above
// its bottom edge; (40, 40) when there is no primary monitor.
webshell::LogicalPosition companion_position(const webshell::App& app);

// Creates window "buddy" and makes it click-through (a failure of the latter is ignored).
webshell::Result<webshell::Window> create_companion_window(webshell::App& app, bool assistant_off);

}  // namespace tavrin

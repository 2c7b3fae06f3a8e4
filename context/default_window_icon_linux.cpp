#include "context/default_window_icon.h"

namespace tavrin {

std::optional<webshell::RgbaIcon> load_default_window_icon() { return std::nullopt; }

}  // namespace tavrin

#include "shell/navigation.h"

namespace tavrin {

bool on_main_navigation(const webshell::App&, const webshell::Url&) { return true; }

}  // namespace tavrin

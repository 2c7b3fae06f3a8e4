#pragma once
#include <string>

namespace tavrin {

// The script injected into every page of the main window; it acts only on the service host.
std::string build_page_script();

}  // namespace tavrin

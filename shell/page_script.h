#pragma once
#include <string>
#include <string_view>

namespace tavrin {

// The script injected into every page of the main window; it acts only on the service host.
std::string build_page_script();

// The same script for any host and style sheet; the host must hold no quote or backslash.
std::string build_page_script(std::string_view service_host, std::string_view style_sheet);

// The style sheet that build_page_script() carries.
std::string_view page_style_sheet();

}  // namespace tavrin

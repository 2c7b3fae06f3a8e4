#include "webshell/opener.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace webshell {
namespace embedded {
extern const std::uint8_t opener_js[];
extern const std::size_t opener_js_size;
}  // namespace embedded

std::string_view opener_page_script() {
  return {reinterpret_cast<const char*>(embedded::opener_js), embedded::opener_js_size};
}

std::vector<InitScript> OpenerPlugin::page_scripts() const {
  // Every frame: a new-window link inside a frame must not open a window either.
  return {InitScript{std::string(opener_page_script()), /*main_frame_only=*/false}};
}

std::unique_ptr<Plugin> make_opener_plugin() { return std::make_unique<OpenerPlugin>(); }

}  // namespace webshell

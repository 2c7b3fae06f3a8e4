#pragma once
// The URL opener facility. Opening itself is App::open_url (the desktop's default handler);
// the facility adds a page script that turns new-window link clicks into opener commands.
#include <memory>
#include <string_view>

#include "webshell/plugin.h"

namespace webshell {

inline constexpr std::string_view OPENER_PLUGIN_NAME = "opener";
inline constexpr std::string_view OPENER_OPEN_URL_COMMAND = "plugin:opener|open_url";

// The page script, as added to every page of every window.
std::string_view opener_page_script();

class OpenerPlugin final : public Plugin {
 public:
  std::string_view name() const override { return OPENER_PLUGIN_NAME; }
  std::vector<InitScript> page_scripts() const override;
};

std::unique_ptr<Plugin> make_opener_plugin();

}  // namespace webshell

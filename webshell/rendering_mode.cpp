/*
 * Picks how web views draw. An explicit choice wins. Then a missing render node means software.
 * Only after both does it ask for the GL renderer's name and match it against software
 * rasterisers.
 */
#include "webshell/rendering_mode.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace webshell {

std::optional<RenderingMode> parse_rendering_mode(std::string_view text) {
  if (text == "hardware") return RenderingMode::Hardware;
  if (text == "software") return RenderingMode::Software;
  return std::nullopt;
}

bool is_software_renderer(std::string_view renderer) {
  // Mesa's rasterisers (also under zink: "zink (llvmpipe ...)"), Google's SwiftShader and
  // the Windows rasteriser that WSL forwards to.
  static constexpr std::array<std::string_view, 6> SOFTWARE = {
      "llvmpipe", "softpipe", "swrast", "swiftshader", "software", "basic render driver"};
  // Matching is a case-insensitive substring search: "ZINK (LLVMPIPE)" lowers to "zink (llvmpipe)"
  // and counts as software.
  std::string lower(renderer);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return std::ranges::any_of(SOFTWARE, [&](std::string_view name) { return lower.find(name) != std::string::npos; });
}

RenderingMode choose_rendering_mode(std::string_view user_choice, bool has_render_node,
                                    const std::function<std::optional<std::string>()>& gl_renderer) {
  // Exact and case-sensitive, so "Software" is no choice and falls to the automatic rule.
  if (auto chosen = parse_rendering_mode(user_choice)) return *chosen;
  if (!has_render_node) return RenderingMode::Software;
  auto renderer = gl_renderer();
  return renderer && is_software_renderer(*renderer) ? RenderingMode::Software : RenderingMode::Hardware;
}

}  // namespace webshell

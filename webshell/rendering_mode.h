#pragma once
// How web views draw: composited layers on the GPU (the web engine's default), or painted on
// the CPU without composited layers. Where the display has no hardware GL, composited layers
// are drawn by a software GL, which costs several times the memory and CPU of plain painting
// for the same picture.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace webshell {

enum class RenderingMode { Hardware, Software };

// A user's choice: "hardware" or "software"; anything else is no choice.
std::optional<RenderingMode> parse_rendering_mode(std::string_view text);

// True when a GL renderer's name is that of a software rasteriser (llvmpipe, softpipe, ...).
bool is_software_renderer(std::string_view renderer);

// The mode for this machine: the user's choice when there is one; software without a DRI
// render node; otherwise software only when the GL renderer is a software one. The renderer
// is asked for only then, as finding it out loads a GL driver; unknown means hardware.
RenderingMode choose_rendering_mode(std::string_view user_choice, bool has_render_node,
                                    const std::function<std::optional<std::string>()>& gl_renderer);

// What the rule reads from a Linux machine (rendering_mode_linux.cpp).

// True when the folder holds a DRI render node ("renderD128", ...).
bool has_render_node(const std::filesystem::path& dri_folder = "/dev/dri");

// The name of the GL renderer that a surfaceless EGL display gets here (what a web process
// would draw with), or none when EGL cannot tell. It ends the EGL display it used: call it
// before the web engine makes displays of its own.
std::optional<std::string> gl_renderer_name();

}  // namespace webshell

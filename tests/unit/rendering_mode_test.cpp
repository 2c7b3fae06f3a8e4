// The rule that picks how web views draw: the user's choice, then the display's GL.
#include "webshell/rendering_mode.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using webshell::RenderingMode;

// One call of the rule: renderer is what the probe returns, with nullopt for an unknown renderer,
// and asks_renderer says whether the rule must call that probe.
struct Case {
  const char* name;
  const char* user_choice;
  bool render_node;
  std::optional<std::string> renderer;
  RenderingMode expected;
  bool asks_renderer;
};

// With no choice and no render node the renderer is never asked for. A choice that differs in case
// or has a trailing blank counts as no choice, so "software " with a render node falls through to
// the Intel renderer and gives Hardware.
const Case CASES[] = {
    {"no render node: software, without loading a GL driver", "", false, "AMD Radeon RX 6600", RenderingMode::Software,
     false},
    {"render node with llvmpipe", "", true, "llvmpipe (LLVM 15.0.6, 256 bits)", RenderingMode::Software, true},
    {"render node with a GPU", "", true, "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)",
     RenderingMode::Hardware, true},
    {"render node, renderer unknown: the engine's default", "", true, std::nullopt, RenderingMode::Hardware, true},
    {"user forces hardware without a render node", "hardware", false, std::nullopt, RenderingMode::Hardware, false},
    {"user forces software on a GPU", "software", true, "NVIDIA GeForce RTX 3060/PCIe/SSE2", RenderingMode::Software,
     false},
    {"a value that is no choice is ignored", "gpu", false, "AMD Radeon RX 6600", RenderingMode::Software, false},
    {"choices are lower case words only", "HARDWARE", false, std::nullopt, RenderingMode::Software, false},
    {"no trailing blanks", "software ", true, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", RenderingMode::Hardware,
     true},
};

TEST(RenderingMode, ChoiceThenRenderNodeThenRenderer) {
  for (const Case& c : CASES) {
    int asked = 0;
    // The probe counts its calls, so each case also checks that the renderer is read once or not
    // at all.
    RenderingMode mode = webshell::choose_rendering_mode(c.user_choice, c.render_node, [&] {
      ++asked;
      return c.renderer;
    });
    EXPECT_EQ(mode, c.expected) << c.name;
    EXPECT_EQ(asked, c.asks_renderer ? 1 : 0) << c.name;
  }
}

TEST(RenderingMode, SoftwareRendererNames) {
  // A software rasteriser wrapped by another driver, as zink over llvmpipe, still counts as
  // software.
  for (const char* name : {"llvmpipe (LLVM 15.0.6, 256 bits)", "softpipe", "Software Rasterizer",
                           "SwiftShader Device (Subzero)", "zink (llvmpipe (LLVM 15.0.6, 256 bits))",
                           "D3D12 (Microsoft Basic Render Driver)"})
    EXPECT_TRUE(webshell::is_software_renderer(name)) << name;
  // An empty name does not count as software.
  for (const char* name : {"NVIDIA GeForce RTX 3060/PCIe/SSE2", "Mesa Intel(R) Xe Graphics (TGL GT2)",
                           "AMD Radeon Pro 5500M", "virgl (AMD Radeon RX 6600)", "Apple M2", ""})
    EXPECT_FALSE(webshell::is_software_renderer(name)) << name;
}

}  // namespace

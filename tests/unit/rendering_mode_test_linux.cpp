// What the rendering-mode rule reads from a Linux machine: render nodes and the GL renderer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "webshell/rendering_mode.h"

namespace {

namespace fs = std::filesystem;

TEST(RenderNode, OnlyRenderNodesCount) {
  const fs::path dri = fs::temp_directory_path() / ("tavrin-dri-" + std::to_string(::getpid()));
  fs::remove_all(dri);
  EXPECT_FALSE(webshell::has_render_node(dri)) << "no folder";
  fs::create_directories(dri);
  EXPECT_FALSE(webshell::has_render_node(dri)) << "empty folder";
  std::ofstream(dri / "card0");
  fs::create_directory(dri / "by-path");
  EXPECT_FALSE(webshell::has_render_node(dri)) << "a display card alone draws nothing for us";
  std::ofstream(dri / "renderD128");
  EXPECT_TRUE(webshell::has_render_node(dri));
  fs::remove_all(dri);
}

std::size_t thread_count() {
  std::size_t n = 0;
  for ([[maybe_unused]] auto& task : fs::directory_iterator("/proc/self/task")) ++n;
  return n;
}

TEST(GlRenderer, NamesTheSoftwareRasteriserAndLeavesNothingRunning) {
  // Mesa's own switch to its software rasteriser, so the answer does not depend on the machine.
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  const std::size_t threads = thread_count();
  auto name = webshell::gl_renderer_name();
  ::unsetenv("LIBGL_ALWAYS_SOFTWARE");
  if (!name) GTEST_SKIP() << "no surfaceless EGL display on this machine";
  EXPECT_TRUE(webshell::is_software_renderer(*name)) << *name;
  EXPECT_EQ(thread_count(), threads) << "the GL driver's threads outlived the probe";
}

}  // namespace

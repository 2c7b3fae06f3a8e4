#include <gtest/gtest.h>

#include "context/default_window_icon.h"

namespace {

struct Pixel {
  int r, g, b, a;
};

Pixel at(const webshell::RgbaIcon& icon, int x, int y) {
  const std::size_t i = (std::size_t(y) * icon.width + std::size_t(x)) * 4;
  return {icon.rgba[i], icon.rgba[i + 1], icon.rgba[i + 2], icon.rgba[i + 3]};
}

// The logo: the back tile fills the top-left corner; the top-right, bottom-left and
// bottom-right corners are background. Checking them catches flipped rows and swapped
// colour channels.
TEST(DefaultWindowIcon, IsTheLogoAt32PixelsInRgbaRowsTopDown) {
  auto icon = tavrin::load_default_window_icon();
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 32u);
  EXPECT_EQ(icon->height, 32u);
  ASSERT_EQ(icon->rgba.size(), 4096u);

  const Pixel tile = at(*icon, 2, 2);
  EXPECT_EQ(tile.a, 255);
  EXPECT_GT(tile.b, tile.r + 80) << "blue, in R, G, B, A order";
  EXPECT_GT(tile.b, tile.g);
  EXPECT_EQ(at(*icon, 31, 0).a, 0);
  EXPECT_EQ(at(*icon, 0, 31).a, 0);
  EXPECT_EQ(at(*icon, 31, 31).a, 0);
  EXPECT_EQ(at(*icon, 16, 16).a, 255);
}

}  // namespace

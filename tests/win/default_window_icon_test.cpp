// The window icon read from this test program's own resources (the program's icon,
// manifest and version block are linked in), and the pixel conversion on small icons made
// here.
#include <windows.h>
#include <wincodec.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <vector>

#include "context/default_window_icon.h"
#include "context/icon_pixels_win.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A top-down 32-bit DIB section holding the given B, G, R, A bytes.
HBITMAP make_bitmap(int width, int height, const Bytes& bgra) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap) std::memcpy(bits, bgra.data(), bgra.size());
  return bitmap;
}

// A 1-bit mask, one row per entry, bit set = white (transparent where the colour has no alpha).
HBITMAP make_mask(int width, const std::vector<std::uint16_t>& rows) {
  std::vector<std::uint8_t> bits;  // rows padded to 16 bits, as CreateBitmap wants
  for (auto row : rows) {
    bits.push_back(std::uint8_t(row >> 8));
    bits.push_back(std::uint8_t(row));
  }
  return CreateBitmap(width, int(rows.size()), 1, 1, bits.data());
}

HICON make_icon(HBITMAP colour, HBITMAP mask) {
  ICONINFO info{TRUE, 0, 0, mask, colour};
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(colour);
  DeleteObject(mask);
  return icon;
}

TEST(BitmapToRgba, GivesRowsTopDownInTheByteOrderOfGdi) {
  // 2 x 2: each pixel tells its place in its blue byte.
  const Bytes bgra{0x10, 0x20, 0x30, 0x40, 0x11, 0x21, 0x31, 0x41,
                   0x12, 0x22, 0x32, 0x42, 0x13, 0x23, 0x33, 0x43};
  HBITMAP bitmap = make_bitmap(2, 2, bgra);
  ASSERT_TRUE(bitmap);
  auto pixels = tavrin::bitmap_to_rgba(bitmap, 2, 2);
  DeleteObject(bitmap);
  ASSERT_TRUE(pixels);
  EXPECT_EQ(*pixels, bgra);
}

TEST(BitmapToRgba, FailsWhenTheLinesCannotBeRead) {
  auto pixels = tavrin::bitmap_to_rgba(reinterpret_cast<HBITMAP>(std::uintptr_t(0x1234)), 2, 2);
  ASSERT_FALSE(pixels);
  ASSERT_TRUE(pixels.error().text);
  EXPECT_NE(pixels.error().text->find("0 of 2"), std::string::npos) << *pixels.error().text;
}

TEST(IconToRgba, SwapsBlueAndRedAndKeepsAnyAlphaChannelWhole) {
  // One pixel with alpha 0x40, the rest with none: the whole channel is kept as it is,
  // even where the mask says opaque.
  const Bytes bgra{0x10, 0x20, 0x30, 0x40, 0x01, 0x02, 0x03, 0x00,
                   0x04, 0x05, 0x06, 0x00, 0x07, 0x08, 0x09, 0x00};
  HICON icon = make_icon(make_bitmap(2, 2, bgra), make_mask(2, {0x0000, 0x0000}));
  ASSERT_TRUE(icon);
  auto rgba = tavrin::icon_to_rgba(icon, 2, 2);
  ASSERT_TRUE(rgba) << (rgba.error().text ? *rgba.error().text : "");
  EXPECT_EQ(rgba->width, 2u);
  EXPECT_EQ(rgba->height, 2u);
  EXPECT_EQ(rgba->rgba, (Bytes{0x30, 0x20, 0x10, 0x40, 0x03, 0x02, 0x01, 0x00,
                               0x06, 0x05, 0x04, 0x00, 0x09, 0x08, 0x07, 0x00}));
}

TEST(IconToRgba, WithoutAlphaTheMaskDecides) {
  const Bytes bgra{0x10, 0x20, 0x30, 0x00, 0x11, 0x21, 0x31, 0x00,
                   0x12, 0x22, 0x32, 0x00, 0x13, 0x23, 0x33, 0x00};
  // Row 0: black, white. Row 1: white, black.
  HICON icon = make_icon(make_bitmap(2, 2, bgra), make_mask(2, {0x4000, 0x8000}));
  ASSERT_TRUE(icon);
  auto rgba = tavrin::icon_to_rgba(icon, 2, 2);
  ASSERT_TRUE(rgba);
  EXPECT_EQ(rgba->rgba, (Bytes{0x30, 0x20, 0x10, 0xFF, 0x31, 0x21, 0x11, 0x00,
                               0x32, 0x22, 0x12, 0x00, 0x33, 0x23, 0x13, 0xFF}));
}

TEST(IconToRgba, MonochromeIconsAreRefused) {
  // Mask and image stacked in one 1-bit bitmap, no colour bitmap.
  HBITMAP mask = make_mask(2, {0x0000, 0x0000, 0xC000, 0xC000});
  ICONINFO info{TRUE, 0, 0, mask, nullptr};
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(mask);
  ASSERT_TRUE(icon);
  auto rgba = tavrin::icon_to_rgba(icon, 2, 2);
  ASSERT_FALSE(rgba);
  EXPECT_EQ(rgba.error().code, 0x80070032u);
  EXPECT_EQ(rgba.error().text, "monochrome icons are not supported");
}

struct Pixel {
  int r, g, b, a;
};

Pixel at(const webshell::RgbaIcon& icon, int x, int y) {
  const std::size_t i = (std::size_t(y) * icon.width + std::size_t(x)) * 4;
  return {icon.rgba[i], icon.rgba[i + 1], icon.rgba[i + 2], icon.rgba[i + 3]};
}

// The 32-pixel image of the icon group (RT_ICON 3), decoded by the system's own PNG codec
// to straight-alpha RGBA: what the loader must give, since that size needs no scaling.
std::optional<Bytes> reference_pixels() {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(3), RT_ICON);
  if (!found) return std::nullopt;
  auto* png = static_cast<BYTE*>(LockResource(LoadResource(module, found)));
  const DWORD size = SizeofResource(module, found);

  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IWICImagingFactory* factory = nullptr;
  IWICStream* stream = nullptr;
  IWICBitmapDecoder* decoder = nullptr;
  IWICBitmapFrameDecode* frame = nullptr;
  IWICFormatConverter* converter = nullptr;
  std::optional<Bytes> out;
  if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                 reinterpret_cast<void**>(&factory))) &&
      SUCCEEDED(factory->CreateStream(&stream)) && SUCCEEDED(stream->InitializeFromMemory(png, size)) &&
      SUCCEEDED(factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnDemand, &decoder)) &&
      SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
      SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone, nullptr, 0,
                                      WICBitmapPaletteTypeCustom))) {
    Bytes pixels(32 * 32 * 4);
    if (SUCCEEDED(converter->CopyPixels(nullptr, 32 * 4, UINT(pixels.size()), pixels.data()))) out = pixels;
  }
  for (IUnknown* object : std::initializer_list<IUnknown*>{converter, frame, decoder, stream, factory})
    if (object) object->Release();
  return out;
}

TEST(DefaultWindowIcon, IsTheApplicationIconAtTheSystemIconSize) {
  ASSERT_EQ(GetSystemMetrics(SM_CXICON), 32);
  auto icon = tavrin::load_default_window_icon();
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 32u);
  EXPECT_EQ(icon->height, 32u);
  ASSERT_EQ(icon->rgba.size(), 4096u);

  // The logo: the back tile fills the top-left corner; the other three corners are
  // background. Flipped rows or swapped channels show here.
  const Pixel tile = at(*icon, 2, 2);
  EXPECT_EQ(tile.a, 255);
  EXPECT_GT(tile.b, tile.r + 80);
  EXPECT_GT(tile.b, tile.g);
  EXPECT_EQ(at(*icon, 31, 0).a, 0);
  EXPECT_EQ(at(*icon, 0, 31).a, 0);
  EXPECT_EQ(at(*icon, 31, 31).a, 0);
  EXPECT_EQ(at(*icon, 16, 16).a, 255);

  auto reference = reference_pixels();
  ASSERT_TRUE(reference) << "the PNG codec is not available";
  EXPECT_EQ(icon->rgba, *reference);
}

}  // namespace

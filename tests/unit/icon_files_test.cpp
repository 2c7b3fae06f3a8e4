// The committed icon files are what the executable embeds: each PNG must be a plain
// 8-bit RGBA image with nothing but its pixels, and the icon file must hold them as they are.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Three parent_path steps go from this source file to the folder two levels above its own. The
// icons sit under resources/icons there.
const fs::path ICONS = fs::path(__FILE__).parent_path().parent_path().parent_path() / "resources" / "icons";
// The order matters: the icon file's directory entries are checked in this same order.
constexpr int SIZES[] = {16, 24, 32, 48, 64, 256};

// A missing file reads as empty, which the size assertions then catch.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// PNG stores chunk lengths and IHDR sizes big-endian. For example, the bytes 00 00 00 0D read as
// 13.
std::uint32_t be32(const std::string& s, std::size_t at) {
  return std::uint32_t(std::uint8_t(s[at])) << 24 | std::uint32_t(std::uint8_t(s[at + 1])) << 16 |
         std::uint32_t(std::uint8_t(s[at + 2])) << 8 | std::uint8_t(s[at + 3]);
}

// The bytes are read from the highest address down, giving little-endian order as the icon file
// stores it. For example, the bytes 01 00 read as 1.
std::uint32_t le(const std::string& s, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | std::uint8_t(s[at + std::size_t(i)]);
  return v;
}

// This is the bitwise CRC-32 that every PNG chunk carries. It starts from all ones and complements
// the result at the end.
std::uint32_t crc32(const std::string& data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= c;
    // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // XORed in only on a set bit.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

TEST(IconFiles, EachPngHoldsOnlyHeaderPixelsAndEnd) {
  for (int size : SIZES) {
    SCOPED_TRACE(size);
    const std::string png = read(ICONS / (std::to_string(size) + "x" + std::to_string(size) + ".png"));
    ASSERT_GT(png.size(), 8u);
    ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    std::vector<std::string> kinds;
    std::size_t pos = 8;
    // Each chunk is a 4-byte length, a 4-byte type, its data and a 4-byte CRC, so 12 bytes
    // surround the data.
    while (pos + 12 <= png.size()) {
      const std::uint32_t length = be32(png, pos);
      ASSERT_LE(pos + 12 + length, png.size());
      const std::string kind = png.substr(pos + 4, 4);
      // The CRC covers the type and the data, but not the length.
      EXPECT_EQ(be32(png, pos + 8 + length), crc32(png.substr(pos + 4, 4 + length))) << kind;
      if (kind == "IHDR") {
        ASSERT_EQ(length, 13u);
        EXPECT_EQ(be32(png, pos + 8), std::uint32_t(size));
        EXPECT_EQ(be32(png, pos + 12), std::uint32_t(size));
        // The IHDR data holds width at 0, height at 4, bit depth at 8, colour type at 9 and
        // interlace at 12. Adding the 8 bytes of length and type gives pos+16, pos+17 and pos+20.
        EXPECT_EQ(png[pos + 16], 8) << "bit depth";
        EXPECT_EQ(png[pos + 17], 6) << "colour type RGBA";
        EXPECT_EQ(png[pos + 20], 0) << "not interlaced";
      }
      // Runs of the same kind are collapsed, so several IDAT chunks count as one. Any other chunk,
      // anywhere, makes the list differ from the expected three.
      if (kinds.empty() || kinds.back() != kind) kinds.push_back(kind);
      pos += 12 + length;
    }
    // The walk must end exactly at the file's end, with no trailing bytes.
    EXPECT_EQ(pos, png.size());
    EXPECT_EQ(kinds, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  }
}

TEST(IconFiles, IconFileListsTheSixPngsAsTheyAre) {
  const std::string ico = read(ICONS / "icon.ico");
  // The icon file needs a 6-byte header and six 16-byte directory entries.
  ASSERT_GE(ico.size(), 6u + 6 * 16);
  // In the header, bytes 0 to 1 are reserved and must be 0, bytes 2 to 3 give type 1 for an icon,
  // and bytes 4 to 5 give the image count.
  EXPECT_EQ(le(ico, 0, 2), 0u);
  EXPECT_EQ(le(ico, 2, 2), 1u);
  ASSERT_EQ(le(ico, 4, 2), 6u);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(SIZES[i]);
    const std::size_t entry = 6 + std::size_t(i) * 16;
    // The one-byte width and height cannot hold 256, so the icon format writes 0 for it.
    const std::uint32_t side = SIZES[i] == 256 ? 0 : std::uint32_t(SIZES[i]);
    EXPECT_EQ(le(ico, entry, 1), side);
    EXPECT_EQ(le(ico, entry + 1, 1), side);
    EXPECT_EQ(le(ico, entry + 2, 1), 0u) << "colour count";
    EXPECT_EQ(le(ico, entry + 4, 2), 1u) << "planes";
    EXPECT_EQ(le(ico, entry + 6, 2), 32u) << "bits per pixel";
    const std::string png =
        read(ICONS / (std::to_string(SIZES[i]) + "x" + std::to_string(SIZES[i]) + ".png"));
    // Each entry gives the image's byte count at +8 and its offset in the file at +12.
    const std::uint32_t bytes = le(ico, entry + 8, 4), offset = le(ico, entry + 12, 4);
    ASSERT_EQ(bytes, png.size());
    ASSERT_LE(std::size_t(offset) + bytes, ico.size());
    // The embedded bytes must equal the PNG file byte for byte, not a re-encoding of it.
    EXPECT_EQ(ico.substr(offset, bytes), png);
  }
}

}  // namespace

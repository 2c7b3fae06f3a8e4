// The resources linked into the Windows program (and into this test program): icon group,
// manifest and version block, all in US English.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// This is the one language every resource of the module must carry. Any other language fails the
// enumeration test.
constexpr WORD US_ENGLISH = 1033;

// The resource's bytes are returned in place, as a view valid while the module is loaded. An
// absent resource gives an empty view, which the size checks of the callers then reject.
// FindResourceW takes the name before the type.
std::string_view resource(LPCWSTR type, LPCWSTR name) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(module, name, type);
  if (!found) return {};
  HGLOBAL loaded = LoadResource(module, found);
  return {static_cast<const char*>(LockResource(loaded)), SizeofResource(module, found)};
}

// This reads `bytes` bytes as a little-endian number, starting from the highest byte. For example,
// the bytes 34 12 give 0x1234. The caller keeps `at + bytes` inside `s`.
std::uint32_t le(std::string_view s, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | std::uint8_t(s[at + std::size_t(i)]);
  return v;
}

// This reads a big-endian 32-bit number, which is how PNG stores its width and height.
std::uint32_t be32(std::string_view s, std::size_t at) {
  return std::uint32_t(std::uint8_t(s[at])) << 24 | std::uint32_t(std::uint8_t(s[at + 1])) << 16 |
         std::uint32_t(std::uint8_t(s[at + 2])) << 8 | std::uint8_t(s[at + 3]);
}

// The icon group is a 6-byte header (reserved, type, count) followed by one 14-byte entry per
// image. Each entry holds width, height, colour count, reserved, planes, bits, byte count and id.
TEST(ExecutableResources, IconGroupListsSixPngImages) {
  struct Entry {
    int id, size, side_byte;
  };
  const Entry table[] = {{1, 16, 16}, {2, 24, 24}, {3, 32, 32}, {4, 48, 48}, {5, 64, 64}, {6, 256, 0}};

  auto group = resource(RT_GROUP_ICON, MAKEINTRESOURCEW(32512));
  // Six entries give 6 + 6 * 14 = 90 bytes in all.
  ASSERT_EQ(group.size(), 6u + 6 * 14);
  EXPECT_EQ(le(group, 0, 2), 0u);
  EXPECT_EQ(le(group, 2, 2), 1u);
  ASSERT_EQ(le(group, 4, 2), 6u);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(table[i].size);
    const std::size_t e = 6 + std::size_t(i) * 14;
    // One byte cannot hold 256, so the 256-pixel image stores 0 as its side.
    EXPECT_EQ(le(group, e, 1), std::uint32_t(table[i].side_byte));
    EXPECT_EQ(le(group, e + 1, 1), std::uint32_t(table[i].side_byte));
    EXPECT_EQ(le(group, e + 2, 1), 0u) << "colour count";
    EXPECT_EQ(le(group, e + 4, 2), 1u) << "planes";
    EXPECT_EQ(le(group, e + 6, 2), 32u) << "bits per pixel";
    ASSERT_EQ(le(group, e + 12, 2), std::uint32_t(table[i].id));

    // The group entry's byte count must equal the size of the icon resource it names.
    auto image = resource(RT_ICON, MAKEINTRESOURCEW(table[i].id));
    EXPECT_EQ(le(group, e + 8, 4), image.size()) << "byte count";
    // A signature of 8 bytes plus an IHDR chunk of 4 + 4 + 13 + 4 bytes makes 33. The width and
    // height read at 16 and 20 lie inside that.
    ASSERT_GT(image.size(), 33u);
    EXPECT_EQ(image.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(image.substr(12, 4), "IHDR");
    EXPECT_EQ(be32(image, 16), std::uint32_t(table[i].size));
    EXPECT_EQ(be32(image, 20), std::uint32_t(table[i].size));
  }
}

// A resource named by a string is recorded as 0, so it can never match the expected numeric names.
// Returning TRUE keeps the enumeration going.
BOOL CALLBACK collect_name(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR out) {
  auto* names = reinterpret_cast<std::vector<std::uintptr_t>*>(out);
  names->push_back(IS_INTRESOURCE(name) ? reinterpret_cast<std::uintptr_t>(name) : 0);
  return TRUE;
}

BOOL CALLBACK collect_language(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR out) {
  reinterpret_cast<std::set<WORD>*>(out)->insert(language);
  return TRUE;
}

TEST(ExecutableResources, OneIconGroupOneManifestOneVersionAllInUsEnglish) {
  HMODULE module = GetModuleHandleW(nullptr);
  // The keys are the integer-valued type pointers, so the map orders them by type number.
  const std::map<LPCWSTR, std::vector<std::uintptr_t>> expected{
      {RT_GROUP_ICON, {32512}}, {RT_ICON, {1, 2, 3, 4, 5, 6}}, {RT_MANIFEST, {1}}, {RT_VERSION, {1}}};
  for (const auto& [type, names] : expected) {
    SCOPED_TRACE(reinterpret_cast<std::uintptr_t>(type));
    std::vector<std::uintptr_t> found;
    EnumResourceNamesW(module, type, collect_name, reinterpret_cast<LONG_PTR>(&found));
    // The names must match in the order they were enumerated, not only as a set.
    EXPECT_EQ(found, names);
    for (auto name : found) {
      std::set<WORD> languages;
      EnumResourceLanguagesW(module, type, MAKEINTRESOURCEW(name), collect_language,
                             reinterpret_cast<LONG_PTR>(&languages));
      // Every name must exist in exactly one language.
      EXPECT_EQ(languages, std::set<WORD>{US_ENGLISH}) << name;
    }
  }
}

// These are substring searches on the raw manifest text, so attribute order and spacing do not
// matter.
TEST(ExecutableResources, ManifestAsksForCommonControlsSixAndNothingElse) {
  const std::string manifest(resource(RT_MANIFEST, MAKEINTRESOURCEW(1)));
  ASSERT_FALSE(manifest.empty());
  for (const char* part : {"xmlns=\"urn:schemas-microsoft-com:asm.v1\"", "manifestVersion=\"1.0\"",
                           "type=\"win32\"", "name=\"Microsoft.Windows.Common-Controls\"",
                           "version=\"6.0.0.0\"", "processorArchitecture=\"*\"",
                           "publicKeyToken=\"6595b64144ccf1df\"", "language=\"*\""})
    EXPECT_NE(manifest.find(part), std::string::npos) << part;
  // These must be absent: an execution level, any DPI setting, a supported-OS list, and trustInfo
  // or application elements.
  for (const char* absent : {"requestedExecutionLevel", "dpiAware", "dpiAwareness", "supportedOS", "<trustInfo",
                             "<application"})
    EXPECT_EQ(manifest.find(absent), std::string::npos) << absent;
}

// The children of one node of a version block, in order, with their keys.
std::vector<std::pair<std::wstring, std::string_view>> children(std::string_view node) {
  std::vector<std::pair<std::wstring, std::string_view>> out;
  if (node.size() < 6) return out;
  // This rounds up to a multiple of 4; for example, 38 becomes 40. Offsets are counted from the
  // node's own start, which works because each child starts at an aligned offset of its parent.
  auto align = [](std::size_t n) { return (n + 3) & ~std::size_t(3); };
  auto key_at = [&](std::size_t at, std::size_t end) {
    std::wstring key;
    // The key is UTF-16. Reading stops at the terminating zero, or where fewer than two bytes
    // remain before `end`.
    for (std::size_t k = at; k + 1 < end && le(node, k, 2) != 0; k += 2) key.push_back(wchar_t(le(node, k, 2)));
    return key;
  };
  // The node's own header (length, value length, type, key) and value come first.
  const std::size_t end = std::min<std::size_t>(le(node, 0, 2), node.size());
  const std::size_t value_length = le(node, 2, 2), text = le(node, 4, 2);
  // When the type is 1, the value length counts 16-bit characters rather than bytes. For example,
  // a 15-character key gives align(6 + 16 * 2) = 40, and a 52-byte binary value puts the first
  // child at 92.
  std::size_t pos = align(6 + (key_at(6, end).size() + 1) * 2) + align(text == 1 ? value_length * 2 : value_length);
  while (pos + 6 < end) {
    const std::size_t length = le(node, pos, 2);
    // A zero length would loop for ever, and an overlong one would read past the node, so either
    // ends the walk.
    if (length == 0 || pos + length > end) break;
    out.emplace_back(key_at(pos + 6, pos + length), node.substr(pos, length));
    pos = align(pos + length);
  }
  return out;
}

std::vector<std::wstring> child_keys(std::string_view node) {
  std::vector<std::wstring> keys;
  for (auto& [key, body] : children(node)) keys.push_back(key);
  return keys;
}

// A missing key gives an empty view, whose children are then empty too, so a failed lookup shows
// up as a wrong key list.
std::string_view child(std::string_view node, const std::wstring& wanted) {
  for (auto& [key, body] : children(node))
    if (key == wanted) return body;
  return {};
}

// This reads the version data through the file on disk, then walks the raw resource.
TEST(ExecutableResources, VersionBlockReadsBackAsWritten) {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, info.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwStrucVersion, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00020002u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00000000u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00020002u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00000000u);
  EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
  EXPECT_EQ(fixed->dwFileFlags, 0u);
  EXPECT_EQ(fixed->dwFileOS, 0x00040004u);
  EXPECT_EQ(fixed->dwFileType, 1u);
  EXPECT_EQ(fixed->dwFileSubtype, 0u);
  EXPECT_EQ(fixed->dwFileDateMS, 0u);
  EXPECT_EQ(fixed->dwFileDateLS, 0u);

  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(translation[0], 0x0000);
  // Language 0 and code page 0x04B0 written as hex make "0000" + "04b0". That is the name of the
  // string table queried below.
  EXPECT_EQ(translation[1], 0x04B0);

  const std::pair<const wchar_t*, const wchar_t*> strings[] = {
      {L"CompanyName", L"Tavrin"}, {L"FileDescription", L"Tavrin"}, {L"FileVersion", L"2.2.0"},
      {L"ProductName", L"Tavrin"}, {L"ProductVersion", L"2.2.0"}};
  for (const auto& [key, value] : strings) {
    wchar_t* text = nullptr;
    const std::wstring query = std::wstring(L"\\StringFileInfo\\000004b0\\") + key;
    ASSERT_TRUE(VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void**>(&text), &length)) << key;
    EXPECT_EQ(std::wstring(text), value);
  }
  wchar_t* copyright = nullptr;
  EXPECT_TRUE(VerQueryValueW(info.data(), L"\\StringFileInfo\\000004b0\\LegalCopyright",
                             reinterpret_cast<void**>(&copyright), &length));

  // The one string table, with its entries in their order.
  auto root = resource(RT_VERSION, MAKEINTRESOURCEW(1));
  ASSERT_FALSE(root.empty());
  // VerQueryValueW cannot show order, so the raw walk checks that the blocks and string entries
  // appear in exactly this sequence.
  EXPECT_EQ(child_keys(root), (std::vector<std::wstring>{L"StringFileInfo", L"VarFileInfo"}));
  auto string_info = child(root, L"StringFileInfo");
  EXPECT_EQ(child_keys(string_info), std::vector<std::wstring>{L"000004b0"});
  EXPECT_EQ(child_keys(child(string_info, L"000004b0")),
            (std::vector<std::wstring>{L"CompanyName", L"FileDescription", L"FileVersion", L"LegalCopyright",
                                       L"ProductName", L"ProductVersion"}));
}

}  // namespace

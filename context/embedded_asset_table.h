#pragma once
// The embedded front-end: one Brotli-compressed start page, decompressed on every lookup.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "webshell/assets.h"

namespace tavrin {

inline constexpr std::string_view START_PAGE_KEY = "/index.html";

struct EmbeddedAsset {
  std::string_view key;
  std::span<const std::uint8_t> stored;  // the Brotli stream itself
};

class EmbeddedAssetTable final : public webshell::AssetSource {
 public:
  // The table compiled into the program.
  static EmbeddedAssetTable compiled();
  explicit EmbeddedAssetTable(std::vector<EmbeddedAsset> assets) : assets_(std::move(assets)) {}

  void prepare(webshell::App&) override {}
  std::optional<std::vector<std::uint8_t>> lookup(std::string_view key) const override;
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> entries() const override;
  std::vector<webshell::PageHash> page_hashes(std::string_view key) const override;

 private:
  std::vector<EmbeddedAsset> assets_;
};

// Decompresses a whole Brotli stream; nullopt on a decoding error or a truncated stream.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stored);

}  // namespace tavrin

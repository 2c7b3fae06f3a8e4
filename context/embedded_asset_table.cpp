/*
 * Holds the Brotli-compressed front-end compiled into the program and hands out decompressed
 * copies of it. compiled() builds a one-entry table from the embedded start page. lookup scans the
 * entries in order and decompresses the match anew on each call, keeping nothing between calls,
 * while entries exposes the stored streams as they are. brotli_decompress drives the streaming
 * decoder with input and output steps of 4096 bytes.
 */
#include "context/embedded_asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace tavrin::embedded {
extern const std::uint8_t start_page_br[];
extern const std::size_t start_page_br_size;
}  // namespace tavrin::embedded

namespace tavrin {

EmbeddedAssetTable EmbeddedAssetTable::compiled() {
  return EmbeddedAssetTable({{START_PAGE_KEY, {embedded::start_page_br, embedded::start_page_br_size}}});
}

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stored) {
  constexpr std::size_t STEP = 4096;
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;

  std::vector<std::uint8_t> out;
  // The stored size is only a starting capacity; the decoded output is usually larger and grows
  // the vector further.
  out.reserve(stored.size());
  std::uint8_t chunk[STEP];
  std::size_t offset = 0;
  std::size_t available_in = 0;
  const std::uint8_t* next_in = nullptr;
  while (true) {
    // A new input slice is taken only once the decoder has used up the last one. For example,
    // 10000 stored bytes are fed as 4096, 4096 and then 1808.
    if (available_in == 0 && offset < stored.size()) {
      // Feed the stream in steps, as it would arrive from a reader.
      available_in = std::min(STEP, stored.size() - offset);
      next_in = stored.data() + offset;
      offset += available_in;
    }
    std::size_t available_out = STEP;
    std::uint8_t* next_out = chunk;
    auto result = BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Output is kept before the result is examined, because success and the need for more output
    // or input can each come after writing bytes.
    out.insert(out.end(), chunk, next_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // The decoder wants more, but all the input has been fed and used up, so the stream ends
        // early.
        if (offset >= stored.size() && available_in == 0) return std::nullopt;  // truncated
        continue;
      default:
        return std::nullopt;
    }
  }
}

std::optional<std::vector<std::uint8_t>> EmbeddedAssetTable::lookup(std::string_view key) const {
  for (auto& asset : assets_)
    if (asset.key == key) return brotli_decompress(asset.stored);
  return std::nullopt;
}

std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> EmbeddedAssetTable::entries() const {
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> out;
  for (auto& asset : assets_) out.emplace_back(asset.key, asset.stored);
  return out;
}

// No page hashes are supplied for any key.
std::vector<webshell::PageHash> EmbeddedAssetTable::page_hashes(std::string_view) const { return {}; }

}  // namespace tavrin

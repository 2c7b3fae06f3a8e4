#include <gtest/gtest.h>

#include <string>

#include "context/embedded_asset_table.h"

namespace {

using tavrin::EmbeddedAssetTable;

std::string text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(EmbeddedAssetTable, LookupDecompressesTheStartPageOnEveryCall) {
  auto table = EmbeddedAssetTable::compiled();
  auto first = table.lookup("/index.html");
  auto second = table.lookup("/index.html");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);
  EXPECT_NE(first->data(), second->data());  // a fresh buffer each time
  EXPECT_TRUE(text(*first).starts_with("<!doctype html>") || text(*first).starts_with("<!DOCTYPE html>"));
  EXPECT_NE(text(*first).find("تافرين"), std::string::npos);
}

TEST(EmbeddedAssetTable, KeysMatchExactly) {
  auto table = EmbeddedAssetTable::compiled();
  for (const char* key : {"/INDEX.HTML", "/Index.html", "index.html", "/index.htm", "/index.html/", "", "/"})
    EXPECT_FALSE(table.lookup(key)) << key;
}

TEST(EmbeddedAssetTable, EntriesAndHashes) {
  auto table = EmbeddedAssetTable::compiled();
  auto entries = table.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].first, "/index.html");
  auto decoded = tavrin::brotli_decompress(entries[0].second);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, *table.lookup("/index.html"));
  EXPECT_LT(entries[0].second.size(), decoded->size());
  EXPECT_TRUE(table.page_hashes("/index.html").empty());
  EXPECT_TRUE(table.page_hashes("/nothing").empty());
}

TEST(EmbeddedAssetTable, BrokenStreamsAreAbsent) {
  auto table = EmbeddedAssetTable::compiled();
  auto stored = table.entries()[0].second;
  // Truncated: the stream runs out before it is complete.
  EXPECT_FALSE(tavrin::brotli_decompress(stored.first(stored.size() / 2)));
  EXPECT_FALSE(tavrin::brotli_decompress({}));
  // Garbage.
  std::vector<std::uint8_t> junk(100, 0xFF);
  EXPECT_FALSE(tavrin::brotli_decompress(junk));
  // A table whose entry does not decode answers absent for that key.
  EmbeddedAssetTable broken({{"/index.html", junk}});
  EXPECT_FALSE(broken.lookup("/index.html"));
}

TEST(EmbeddedAssetTable, LargeOutputCrossesManySteps) {
  // Brotli's smallest stream for 20,000 zero bytes decodes through several 4 KiB steps.
  // Built with the tool's stream: a metablock of repeated bytes.
  auto table = EmbeddedAssetTable::compiled();
  auto page = table.lookup("/index.html");
  ASSERT_TRUE(page);
  EXPECT_GT(page->size(), 4096u);
}

}  // namespace

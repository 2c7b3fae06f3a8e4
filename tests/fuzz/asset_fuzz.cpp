// The asset origin's request mapping: every request path is answered from a small store,
// with a key of the store and a content type.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "webshell/assets.h"

namespace {

// An in-memory asset source over four fixed files. Only lookup and holds read them; entries and
// page_hashes answer empty, and prepare does nothing.
class Store final : public webshell::AssetSource {
 public:
  void prepare(webshell::App&) override {}
  std::optional<std::vector<std::uint8_t>> lookup(std::string_view key) const override {
    auto it = files_.find(std::string(key));
    if (it == files_.end()) return std::nullopt;
    // The stored text is copied into a fresh byte vector on each lookup, so callers never hold a
    // view into the map.
    return std::vector<std::uint8_t>(it->second.begin(), it->second.end());
  }
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> entries() const override { return {}; }
  std::vector<webshell::PageHash> page_hashes(std::string_view) const override { return {}; }
  // This is not part of AssetSource. The driver uses it to check that the key a response names
  // really exists in the store.
  bool holds(const std::string& key) const { return files_.contains(key); }

 private:
  std::map<std::string, std::string> files_{
      {"/index.html", "<!doctype html>start"}, {"/app.js", "js"}, {"/docs/index.html", "docs"}, {"/img.png", "\x89PNG"}};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A static store is built once and shared by every input run in the process.
  static const Store store;
  auto response = webshell::serve_asset_request(store, std::string_view(reinterpret_cast<const char*>(data), size));
  // Every input must get a response, even a malformed path. The response's key must be one the
  // store holds, and its content type must not be empty.
  FUZZ_CHECK(response && store.holds(response->key) && !response->content_type.empty());
  return 0;
}

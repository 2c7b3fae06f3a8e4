#pragma once
// The read-only store of the embedded front-end and the asset origin's request mapping.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace webshell {

class App;

struct PageHash {
  enum class Kind { Script, Style };
  Kind kind;
  std::string value;
};

class AssetSource {
 public:
  virtual ~AssetSource() = default;
  // Called once when the event loop is ready, just before the setup step.
  virtual void prepare(App& app) = 0;
  // The decompressed bytes stored under the exact key, or nullopt.
  virtual std::optional<std::vector<std::uint8_t>> lookup(std::string_view key) const = 0;
  // Every entry as stored, in table order.
  virtual std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> entries() const = 0;
  // Content-security hashes of an HTML page.
  virtual std::vector<PageHash> page_hashes(std::string_view key) const = 0;
};

struct AssetResponse {
  std::vector<std::uint8_t> body;
  std::string content_type;
  std::string key;  // the asset key that answered
};

// Answers a request to the asset origin for the given URL path (still percent-encoded).
// nullopt only when no candidate, not even "/index.html", is in the store.
std::optional<AssetResponse> serve_asset_request(const AssetSource& assets, std::string_view url_path);

// The asset key of a candidate path: "/" + its segments, "/" and "\" separating them,
// empty and "." segments dropped.
std::string asset_key(std::string_view path);

}  // namespace webshell

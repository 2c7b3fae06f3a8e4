/*
 * Tests how webshell::serve_asset_request maps a request path to a stored key, a body and a
 * content type. It runs against the compiled embedded table, which holds only /index.html, and
 * against RecordingStore, which logs every key it is asked for. Each request tries candidate keys
 * in a fixed order and falls back to /index.html. So traversing, malformed, NUL-bearing and
 * unknown paths all come back as the start page with text/html. HTML bodies have broken UTF-8
 * replaced, and a store with no /index.html yields no response at all.
 */
#include <gtest/gtest.h>

#include <map>

#include "context/embedded_asset_table.h"
#include "webshell/assets.h"

namespace {

// A store that records the keys it is asked for.
class RecordingStore final : public webshell::AssetSource {
 public:
  explicit RecordingStore(std::map<std::string, std::string> files) : files_(std::move(files)) {}
  void prepare(webshell::App&) override {}
  // Records the key before searching, so misses are logged too; CandidatesInOrder depends on
  // seeing every probe, not just the hit.
  std::optional<std::vector<std::uint8_t>> lookup(std::string_view key) const override {
    asked.emplace_back(key);
    auto it = files_.find(std::string(key));
    if (it == files_.end()) return std::nullopt;
    return std::vector<std::uint8_t>(it->second.begin(), it->second.end());
  }
  // The listing and hash methods answer empty because these tests exercise only lookups.
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> entries() const override { return {}; }
  std::vector<webshell::PageHash> page_hashes(std::string_view) const override { return {}; }
  // Mutable because lookup is const; tests clear it between requests to look at one request at a
  // time.
  mutable std::vector<std::string> asked;

 private:
  std::map<std::string, std::string> files_;
};

TEST(AssetOrigin, EveryPathIsAnsweredWithTheStartPageAsHtml) {
  // Since the table holds only /index.html, page is the body every path below must come back with.
  auto table = tavrin::EmbeddedAssetTable::compiled();
  auto page = table.lookup("/index.html");
  // Covers traversal, bad, invalid and NUL percent-escapes, backslashes and empty segments; each
  // path must resolve to the root key, never fail.
  const char* paths[] = {"/", "", "/index.html", "/login", "/a/b/c/", "/a/../../etc/passwd",
                         "/%2e%2e/%2e%2e/x", "/%ff%fe", "/%", "/%zz", "/a\\b", "\\\\server\\x",
                         "/%00", "//", "/./", "/index.html%00.js"};
  for (const char* path : paths) {
    auto response = webshell::serve_asset_request(table, path);
    ASSERT_TRUE(response) << path;
    EXPECT_EQ(response->body, *page) << path;
    EXPECT_EQ(response->key, "/index.html") << path;
  }
  // /INDEX.HTML misses because keys match case-sensitively, yet still gets text/html like the
  // others.
  for (const char* path : {"/", "/index.html", "/login", "/a/b/", "/INDEX.HTML"})
    EXPECT_EQ(webshell::serve_asset_request(table, path)->content_type, "text/html") << path;
}

TEST(AssetOrigin, CandidatesInOrder) {
  RecordingStore store(std::map<std::string, std::string>{{"/index.html", "root"}});
  webshell::serve_asset_request(store, "/docs/");
  // The trailing slash is dropped, then key, key.html and key/index.html are tried before the root
  // fallback; all four are logged because only /index.html exists.
  EXPECT_EQ(store.asked, (std::vector<std::string>{"/docs", "/docs.html", "/docs/index.html", "/index.html"}));

  store.asked.clear();
  webshell::serve_asset_request(store, "/");
  EXPECT_EQ(store.asked.front(), "/index.html");  // the root is index.html itself
}

TEST(AssetOrigin, KeysFromSegments) {
  struct Case {
    const char* path;
    const char* key;
  };
  // asset_key turns backslashes into slashes, collapses repeated slashes and drops "." segments,
  // but keeps ".." as it stands; an empty path becomes "/".
  const Case cases[] = {
      {"index.html", "/index.html"}, {"a/b", "/a/b"},  {"a\\b", "/a/b"},   {"a//b", "/a/b"},
      {"./a/./b", "/a/b"},           {"a/../b", "/a/../b"},                 {"", "/"},
  };
  for (auto& c : cases) EXPECT_EQ(webshell::asset_key(c.path), c.key) << c.path;
}

TEST(AssetOrigin, ServesOtherFilesWithTheirTypes) {
  RecordingStore store({{"/index.html", "root"}, {"/app.js", "js"}, {"/docs/index.html", "docs"},
                        {"/about.html", "about"}, {"/img.png", "\x89PNG\r\n\x1a\n...."}, {"/blob", "\x89PNG\r\n\x1a\nxx"},
                        {"/caf\xc3\xa9.css", "css"}});
  struct Case {
    const char* path;
    const char* body;
    const char* type;
  };
  // /APP.JS misses and gets the root body but keeps its extension's type, and /x.unknownext gets
  // the root and text/html. /blob has no extension, so its leading PNG signature decides the type.
  // The percent-escaped name decodes to the stored key's UTF-8 bytes.
  const Case cases[] = {
      {"/app.js", "js", "text/javascript"},   {"/APP.JS", "root", "text/javascript"},
      {"/docs/", "docs", "text/html"},         {"/about", "about", "text/html"},
      {"/img.png", "\x89PNG\r\n\x1a\n....", "image/png"}, {"/blob", "\x89PNG\r\n\x1a\nxx", "image/png"},
      {"/caf%C3%A9.css", "css", "text/css"},   {"/x.unknownext", "root", "text/html"},
  };
  for (auto& c : cases) {
    auto r = webshell::serve_asset_request(store, c.path);
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(std::string(r->body.begin(), r->body.end()), c.body) << c.path;
    EXPECT_EQ(r->content_type, c.type) << c.path;
  }
}

// A NUL cuts a name short wherever it is read as C text: such a path is no file name, and
// its extension gives no type.
TEST(AssetOrigin, PathWithANulIsAnsweredAsTheRoot) {
  // Cut at the NUL, several of these paths would name /img.png or /index.html; all must instead
  // get the root body and text/html.
  RecordingStore store({{"/index.html", "<!doctype html>root"}, {"/img.png", "\x89PNG\r\n\x1a\n...."}});
  for (const char* path : {"/index.html%00.png", "/img.png%00", "/img.png%00.png", "/%00", "/a%00b/c.css"}) {
    auto r = webshell::serve_asset_request(store, path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(std::string(r->body.begin(), r->body.end()), "<!doctype html>root") << path;
    EXPECT_EQ(r->content_type, "text/html") << path;
    EXPECT_EQ(r->key, "/index.html") << path;
  }
}

TEST(AssetOrigin, HtmlWithBrokenUtf8IsRepaired) {
  // The literal is split because "\xffb" would be read as one hex escape; the lone 0xFF byte is
  // expected back as U+FFFD in UTF-8.
  RecordingStore store(std::map<std::string, std::string>{{"/index.html", "a\xff" "b"}});
  auto r = webshell::serve_asset_request(store, "/");
  EXPECT_EQ(std::string(r->body.begin(), r->body.end()), "a\xEF\xBF\xBD" "b");
}

TEST(AssetOrigin, NothingWhenTheStoreIsEmpty) {
  RecordingStore store(std::map<std::string, std::string>{});
  // With no /index.html to fall back on, the result is empty rather than an error page.
  EXPECT_FALSE(webshell::serve_asset_request(store, "/"));
}

}  // namespace

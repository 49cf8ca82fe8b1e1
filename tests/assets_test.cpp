/*
 * Checks that the files built into the program, the content security policy and the permission
 * table fit together. The bodies are stored compressed with brotli, so they are unpacked before
 * being hashed or searched. Script hashes are worked out again from the unpacked bodies and
 * compared with the lists the assets carry, and those same lists must then appear in the policy
 * made for the page. The remaining tests pin chosen configuration values and permissions, so an
 * intended change to one of them has to be made here as well.
 */
#include <gtest/gtest.h>

#include <set>

#include "lib/app_config.hpp"
#include "lib/assets.hpp"
#include "lib/permissions.hpp"

namespace {

TEST(EmbeddedAssets, EveryScriptIsHashedAndThePageInlineScriptMatchesThePageAsServed) {
  const auto assets = morvane::embedded_assets();
  std::set<std::string> expected;
  for (const auto& f : assets.files) {
    auto body = morvane::brotli_decompress(f.stored);
    ASSERT_TRUE(body) << f.path;
    if (f.path.ends_with(".js")) expected.insert(morvane::sha256_hash_source(*body));
  }
  std::set<std::string> listed(assets.script_hashes.begin(), assets.script_hashes.end());
  EXPECT_EQ(listed, expected);
  // The set comparison ignores repeats, so this size check is what shows that no hash is listed
  // twice. Two scripts with the same bytes count once.
  EXPECT_EQ(assets.script_hashes.size(), expected.size());
  // A SHA-256 digest of 32 bytes takes 44 base64 characters; with the seven of "sha256-" and two
  // single quotes that makes 53.
  for (auto h : assets.script_hashes) EXPECT_EQ(h.size(), 53u);

  const auto* index = assets.find("/index.html");
  ASSERT_NE(index, nullptr);
  auto page = morvane::brotli_decompress(index->stored);
  ASSERT_TRUE(page);
  auto scripts = morvane::inline_scripts(*page);
  ASSERT_EQ(scripts.size(), 1u) << "the page has exactly one inline script: the pre-paint script";
  auto listed_page = assets.page_hashes("/index.html");
  ASSERT_EQ(listed_page.size(), 1u);
  EXPECT_EQ(listed_page[0], morvane::sha256_hash_source(scripts[0]));

  // One changed byte (even of indentation) no longer matches the listed hash.
  std::string changed = scripts[0];
  // Swaps a leading space for a tab and anything else for a space, so the byte differs whatever
  // the script starts with.
  changed[0] = changed[0] == ' ' ? '\t' : ' ';
  EXPECT_NE(listed_page[0], morvane::sha256_hash_source(changed));
}

TEST(EmbeddedAssets, PageCarriesNoncePlaceholderAndThePolicyAdmitsHashesAndNonce) {
  const auto assets = morvane::embedded_assets();
  auto page = morvane::brotli_decompress(assets.find("/index.html")->stored);
  ASSERT_NE(page->find(morvane::kStyleNoncePlaceholder), std::string::npos);
  auto served = morvane::with_nonce(*page, "abc123");
  EXPECT_EQ(served.find(morvane::kStyleNoncePlaceholder), std::string::npos);
  EXPECT_NE(served.find("nonce=\"abc123\""), std::string::npos);

  const std::string policy = morvane::policy_for_page(morvane::build_app_config().csp, assets, "/index.html", "abc123");
  // Cuts out the script-src directive alone, up to its semicolon, so a hash that landed in another
  // directive would not count.
  auto script_src = policy.substr(policy.find("script-src"));
  script_src = script_src.substr(0, script_src.find(';'));
  EXPECT_TRUE(script_src.starts_with("script-src 'self' 'sha256-"));
  for (auto h : assets.script_hashes) EXPECT_NE(script_src.find(h), std::string::npos);
  EXPECT_NE(script_src.find(assets.page_hashes("/index.html")[0]), std::string::npos);
  EXPECT_NE(policy.find("style-src 'self' 'unsafe-inline' "), std::string::npos);
  EXPECT_NE(policy.find("'nonce-abc123'"), std::string::npos);
  EXPECT_EQ(policy.find("unsafe-eval"), std::string::npos);
}

TEST(EmbeddedAssets, LookupIsByExactPath) {
  const auto assets = morvane::embedded_assets();
  EXPECT_NE(assets.find("/logo.png"), nullptr);
  EXPECT_EQ(assets.find("logo.png"), nullptr);
  EXPECT_EQ(assets.find("/LOGO.png"), nullptr);
  EXPECT_EQ(assets.find("/logo.png/"), nullptr);
}

TEST(Configuration, PolicyDirectivesInOrder) {
  const auto c = morvane::build_app_config();
  // The second piece has style-src right after 'self', so the configured policy holds no script
  // hashes yet; policy_for_page adds them.
  const char* order[] = {"default-src 'self'; connect-src 'self' ", "; script-src 'self'; style-src ", "; font-src ",
                         "; img-src 'self' data: https://*", "; frame-src "};
  size_t pos = 0;
  for (auto part : order) {
    auto at = c.csp.find(part, pos);
    ASSERT_NE(at, std::string::npos) << part;
    // The next search starts from this match, so a directive that comes too early is not found.
    pos = at;
  }
  EXPECT_EQ(c.dev_csp.find("script-src 'self' 'unsafe-inline';") != std::string::npos, true);
  EXPECT_EQ(c.window.width, 420);
  EXPECT_EQ(c.window.min_height, 500);
  EXPECT_FALSE(c.window.decorations);
}

TEST(Permissions, TableGrantsTheMainWindowOnly) {
  const auto p = morvane::build_command_permissions();
  // Pins the size of the whole table, so adding or removing an entry fails here even if no case
  // below names it.
  EXPECT_EQ(p.size(), 124u);
  struct Case {
    const char* group;
    const char* command;
    const char* label;
    bool local;
    bool allowed;
  };
  // The two "close" rows each change one thing, the window label or the local flag, and either is
  // enough to be refused.
  const Case cases[] = {
      {"process", "restart", "main", true, true},   {"process", "exit", "main", true, false},
      {"window", "set_size", "main", true, true},   {"window", "toggle_maximize", "main", true, true},
      {"window", "set_title", "main", true, false}, {"window", "set_position", "main", true, false},
      {"window", "set_always_on_top", "main", true, false},
      {"window", "close", "other", true, false},    {"window", "close", "main", false, false},
      {"opener", "open_url", "main", true, true},   {"updater", "install", "main", true, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(p.allows(c.group, c.command, c.label, c.local), c.allowed) << c.group << "." << c.command << " " << c.label;
  for (auto url : {"mailto:a@b.c", "tel:123", "http://x", "https://x/y", "HTTPS://X"}) EXPECT_TRUE(p.opener_url_allowed(url)) << url;
  for (auto url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x", "httpx://y", "morvane://localhost/"})
    EXPECT_FALSE(p.opener_url_allowed(url)) << url;
}

}  // namespace

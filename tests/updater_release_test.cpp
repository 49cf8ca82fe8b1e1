// What a release is: version order, the manifest, and minisign signatures
// made by the real `minisign` command. No network and no files beyond the
// keys and signatures the suite makes.
#include <gtest/gtest.h>

#include <sstream>

#include "shell/updater_release.hpp"
#include "updater_support.hpp"

using namespace updater_test;

namespace {

// Gives the signature tests a suite of their own, so the keys and signatures are made once before
// the first of them, and the version and manifest tests do not need the minisign command.
class UpdaterSignature : public MinisignKeys {};

}  // namespace

TEST(UpdaterVersion, OnlyAStrictlyNewerSemanticVersionCounts) {
  struct Case {
    const char* candidate;
    const char* current;
    bool newer;
  } cases[] = {
      {"1.5.2", "1.5.1", true},
      {"1.5.1", "1.5.1", false},
      {"1.5.0", "1.5.1", false},
      {"1.10.0", "1.9.9", true},  // numbers, not text
      {"2.0.0", "1.99.99", true},
      {"1.5.1", "1.5.1-beta.1", true},  // a release ranks above its pre-releases
      {"1.5.1-beta.1", "1.5.1", false},
      {"1.5.1-beta.11", "1.5.1-beta.2", true},  // numeric identifiers compare as numbers
      {"1.5.1-alpha.beta", "1.5.1-alpha.1", true},  // text ranks above numbers
      {"1.5.1-alpha.1", "1.5.1-alpha", true},  // more identifiers rank higher
      {"1.5.1+build.9", "1.5.1", false},  // build metadata has no order
  };
  for (const auto& c : cases) {
    // The reply has two layers: whether both versions could be read, and, if so, whether the
    // candidate is newer. The first must hold before the second is read.
    auto r = updater::is_newer(c.candidate, c.current);
    ASSERT_TRUE(r.ok()) << c.candidate << ": " << r.error();
    EXPECT_EQ(*r, c.newer) << c.candidate << " vs " << c.current;
  }
  // Malformed versions must be an error, not merely "not newer". Refused are a wrong count of
  // numbers, leading zeros (also in a numeric pre-release identifier), a "v" prefix and an empty
  // pre-release.
  for (const char* bad : {"1.5", "1.5.2.1", "01.5.2", "v1.5.2", "1.5.2-", "1.5.2-01", "1.5.x", ""})
    EXPECT_FALSE(updater::is_newer(bad, "1.5.1").ok()) << bad;
}

TEST(UpdaterManifest, PicksThisPlatformsHttpsPackage) {
  // The second platform has a plain http address on purpose: parsing for the first must still
  // succeed, so only the chosen platform's address decides.
  const std::string manifest = R"({"version":"1.5.2","notes":"Yenilikler","pub_date":"2026-12-16T12:00:00Z",
    "platforms":{"linux-x86_64":{"url":"https://updates.example/morvane-1.5.2","signature":"c2ln"},
                 "linux-aarch64":{"url":"http://updates.example/arm","signature":"c2ln"}}})";
  auto m = updater::parse_manifest(manifest, "linux-x86_64");
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m->version, "1.5.2");
  EXPECT_EQ(m->notes, "Yenilikler");
  EXPECT_EQ(m->pub_date, "2026-12-16T12:00:00Z");
  EXPECT_EQ(m->url, "https://updates.example/morvane-1.5.2");
  EXPECT_EQ(m->signature, "c2ln");

  // The first two cases reuse the manifest accepted above, so the platform alone causes the
  // refusal. The "1.5" case also lacks the platform, which fixes that the version is reported
  // first.
  struct Refused {
    std::string manifest;
    const char* platform;
    const char* error;
  } refused[] = {
      {manifest, "linux-aarch64", "paket adresi https değil: http://updates.example/arm"},
      {manifest, "linux-riscv64", "güncelleme bilgisinde linux-riscv64 için paket yok"},
      {R"({"version":"1.5","platforms":{}})", "linux-x86_64", "geçersiz sürüm numarası: \"1.5\""},
      {R"({"version":"1.5.2","platforms":{"linux-x86_64":{"url":"https://u.example/p"}}})", "linux-x86_64",
       "linux-x86_64 paketi için \"url\" ve \"signature\" gerekli"},
      {"<html>", "linux-x86_64", "güncelleme bilgisi bir JSON nesnesi değil"},
  };
  for (const auto& r : refused) {
    auto bad = updater::parse_manifest(r.manifest, r.platform);
    ASSERT_FALSE(bad.ok()) << r.platform << ": " << r.manifest;
    // Compared whole, so any change to the wording of these messages has to be made here too.
    EXPECT_EQ(bad.error(), r.error);
  }
}

// Every kind of bad signature is refused, each with its own reason.
TEST_F(UpdaterSignature, OnlyAGoodSignatureVerifies) {
  // Key "a" made the good signatures; those made with key "b" must fail against it.
  const updater::PublicKey key = MinisignKeys::key("a.pub");
  for (const auto& c : signature_cases()) {
    SCOPED_TRACE(c.name);
    // An empty refusal text marks a case that must verify.
    const bool good = c.refusal.empty();
    auto v = updater::verify(c.data, c.signature, key);
    EXPECT_EQ(v.ok(), good);
    // The reason is looked up only when a bad case really failed; a wrong outcome has already been
    // reported by the line above.
    if (!good && !v.ok()) {
      EXPECT_NE(v.error().find(c.refusal), std::string::npos) << v.error();
    }
  }
}

TEST_F(UpdaterSignature, TheConfiguredKeyIsTheBase64OfThePublicKeyFile) {
  const std::string pub = text("a.pub");
  // Three forms are accepted: base64 of the whole file, the file's own text, and the key line
  // alone.
  EXPECT_TRUE(updater::parse_public_key(base64(pub)).ok());
  EXPECT_TRUE(updater::parse_public_key(pub).ok());
  std::stringstream in(pub);
  std::string line;
  std::getline(in, line);
  // The second read overwrites the first, dropping the comment line that opens the file and
  // leaving the key line.
  std::getline(in, line);
  EXPECT_TRUE(updater::parse_public_key(line).ok()) << "the bare key line";
  EXPECT_FALSE(updater::parse_public_key("").ok());
  // Has the right two-line shape, but four base64 characters hold at most three bytes, too few for
  // a key.
  EXPECT_FALSE(updater::parse_public_key(base64("untrusted comment: x\nRWQ=\n")).ok());
}

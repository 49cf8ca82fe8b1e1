#pragma once
// Shared pieces of the self-update tests: temporary folders, files, base64,
// and key pairs, a package and its signatures made by the real `minisign`
// command, with every kind of bad signature made from them.
#include <gtest/gtest.h>

#include <sodium.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "shell/updater_release.hpp"

namespace updater_test {

namespace fs = std::filesystem;
namespace updater = morvane::updater;

struct TempDir {
  fs::path path;
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "morvane-updater-XXXXXX").string();
    path = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
  }
};

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::string base64(std::string_view raw) {
  std::string out(sodium_base64_ENCODED_LEN(raw.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

inline std::string unbase64(std::string_view text) {
  std::string out(text.size(), '\0');
  size_t len = 0;
  sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr, &len,
                    nullptr, sodium_base64_VARIANT_ORIGINAL);
  out.resize(len);
  return out;
}

inline int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1 </dev/null").c_str()); }

// Rewrites line `n` of a minisign text with `edit`.
inline std::string edit_line(const std::string& sig, size_t n, const std::function<std::string(std::string)>& edit) {
  std::vector<std::string> lines;
  std::stringstream in(sig);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  lines.at(n) = edit(lines.at(n));
  std::string out;
  for (auto& l : lines) out += l + "\n";
  return out;
}

// The signature line's raw bytes: algorithm (2), key id (8), signature (64).
inline std::string edit_sig_bytes(const std::string& sig, const std::function<void(std::string&)>& edit) {
  return edit_line(sig, 1, [&](std::string line) {
    std::string raw = unbase64(line);
    edit(raw);
    return base64(raw);
  });
}

// A package and what claims to sign it.
struct SignatureCase {
  const char* name;
  std::string data;
  std::string signature;
  std::string refusal;  // a part of the error text; empty for a good signature
};

// Two key pairs, a package, and its signatures, all made by `minisign`.
// Each suite that derives from it makes its own.
class MinisignKeys : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_GE(sodium_init(), 0);
    ASSERT_EQ(run("command -v minisign"), 0) << "the minisign command is needed";
    dir_ = new TempDir;
    const fs::path d = dir_->path;
    std::string package = "\x7f" "ELF new program 1.5.2\n";
    for (int i = 0; i < 20000; ++i) package += static_cast<char>((i * 7919) % 251);
    write_file(d / "package", package);
    for (const char* k : {"a", "b"})
      ASSERT_EQ(run("cd " + d.string() + " && minisign -G -W -p " + k + ".pub -s " + k + ".key"), 0);
    const std::string sign = "cd " + d.string() + " && minisign -S -m package -t 'version:1.5.2\tfile:package' ";
    ASSERT_EQ(run(sign + "-s a.key -x hashed.minisig"), 0);
    ASSERT_EQ(run(sign + "-l -s a.key -x legacy.minisig"), 0);
    ASSERT_EQ(run(sign + "-s b.key -x other.minisig"), 0);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // The package signed by key "a" with `comment` as its trusted comment
  // (none: minisign's own), as the .minisig text.
  static std::string signed_as(const std::string& comment) {
    static int n = 0;
    const std::string out = "signed-" + std::to_string(++n) + ".minisig";
    EXPECT_EQ(run("cd " + dir_->path.string() + " && minisign -S -m package -s a.key -x " + out +
                  (comment.empty() ? "" : " -t '" + comment + "'")),
              0);
    return read_file(dir_->path / out);
  }

  static fs::path at(const char* name) { return dir_->path / name; }
  static std::string text(const char* name) { return read_file(at(name)); }
  // The configured form of a key: the base64 text of the whole .pub file.
  static updater::PublicKey key(const char* name) {
    auto k = updater::parse_public_key(base64(text(name)));
    EXPECT_TRUE(k.ok()) << k.error();
    return *k;
  }

  // The package with good signatures (signed as version 1.5.2 by key "a")
  // and with every kind of bad one, each with a part of its refusal.
  static std::vector<SignatureCase> signature_cases() {
    const std::string package = text("package");
    const std::string hashed = text("hashed.minisig");
    std::string flipped = package;
    flipped[flipped.size() / 2] ^= 0x01;
    std::string our_id;
    edit_sig_bytes(hashed, [&](std::string& raw) { our_id = raw.substr(2, 8); });
    return {
        {"pre-hashed (ED), as text", package, hashed, ""},
        {"pre-hashed (ED), in base64 as the manifest carries it", package, base64(hashed), ""},
        {"legacy (Ed)", package, text("legacy.minisig"), ""},
        {"one byte of the package flipped", flipped, hashed, "paketin imzası geçersiz"},
        {"package cut short", package.substr(0, package.size() - 1), hashed, "paketin imzası geçersiz"},
        {"başka bir anahtarla imzalanmış", package, text("other.minisig"), "başka bir anahtarla imzalanmış"},
        {"another key's signature claiming our key id", package,
         edit_sig_bytes(text("other.minisig"), [&](std::string& raw) { raw.replace(2, 8, our_id); }), "paketin imzası geçersiz"},
        {"wrong key id", package, edit_sig_bytes(hashed, [](std::string& raw) { raw[5] ^= 0x40; }), "başka bir anahtarla imzalanmış"},
        {"pre-hashed signature relabelled legacy", package, edit_sig_bytes(hashed, [](std::string& raw) { raw[1] = 'd'; }), "paketin imzası geçersiz"},
        {"altered trusted comment", package,
         edit_line(hashed, 2, [](std::string l) { return l.replace(l.find("1.5.2"), 5, "9.9.9"); }), "güvenilir açıklaması geçersiz"},
        {"truncated signature", package, hashed.substr(0, hashed.size() / 2), "bir minisign imzası değil"},
        {"signature without its global line", package, edit_line(hashed, 3, [](std::string) { return ""; }), "bir minisign imzası değil"},
    };
  }

  inline static TempDir* dir_ = nullptr;
};

}  // namespace updater_test

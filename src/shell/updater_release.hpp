#pragma once
// What a release is, apart from fetching and installing it: the version
// order, the manifest that offers a release, and the minisign signature that
// vouches for its package and for the version its publisher signed. Plain
// functions on values: no network, no files.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"

namespace morvane::updater {

// ---- versions -------------------------------------------------------------------

// A semantic version (semver.org 2.0.0); build metadata is kept out of the order.
struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // pre-release identifiers; empty for a release
};

Result<Version> parse_version(std::string_view text);
// <0, 0, >0 in semantic-version precedence.
int compare(const Version& a, const Version& b);
// True only when `candidate` is strictly newer than `current`.
Result<bool> is_newer(std::string_view candidate, std::string_view current);

// ---- manifest -------------------------------------------------------------------

struct Manifest {
  std::string version;
  std::string notes;     // empty when absent
  std::string pub_date;  // empty when absent
  std::string url;        // of this platform's program file
  std::string signature;  // of this platform's file: the .minisig file, as text or in base64
};

// "linux-x86_64", "linux-aarch64", …: the key of this program's entry under "platforms".
std::string platform_key();

// Reads the manifest and picks `platform`'s entry; the address must be https.
Result<Manifest> parse_manifest(std::string_view json_text, std::string_view platform);

// ---- signatures (minisign) ---------------------------------------------------------------

struct PublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

// The configured key: the base64 text of a minisign public-key file (or the
// file's text itself, or its bare key line).
Result<PublicKey> parse_public_key(std::string_view configured);

// Checks `data` against a minisign signature (the .minisig file, as text or
// in base64): the legacy (Ed) or pre-hashed (ED) form, made by the key with
// `key`'s id, and the global signature over the trusted comment. Returns the
// trusted comment, now known to be the publisher's.
Result<std::string> verify(std::string_view data, std::string_view signature, const PublicKey& key);

// verify(), and then the version the publisher signed: the trusted comment
// holds tab-separated "key:value" fields (scripts/release.sh writes
// "version:<version>\tfile:<package name>"), and its "version" must be
// exactly `version`, the one the manifest offers. Without it the package is
// refused: an old, validly signed release must not pass for a new one.
Result<void> verify_release(std::string_view data, std::string_view signature, const PublicKey& key,
                            std::string_view version);

}  // namespace morvane::updater

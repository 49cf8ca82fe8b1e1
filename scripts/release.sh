#!/usr/bin/env bash
# Builds the release program, signs it with minisign and writes the update
# manifest, ready to publish (see README, "Publishing an update").
#
#   scripts/release.sh -s <secret key> -p <public key file> -o <service origin> \
#                      [-u <address of the package folder>] [-n <notes>] [-d <output folder>]
#
# The program is built with -DMORVANE_SERVICE_ORIGIN=<origin> and the public
# key, so it looks for its next update at <origin>/updates/updater.json and
# accepts only packages signed with the secret key's pair. -u defaults to
# <origin>/updates. minisign asks for the secret key's password. JOBS limits
# the build's parallel jobs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() { sed -n '5,7p' "$0" >&2; exit 2; }
secret= public= origin= base= notes= out=$root/build/publish
while getopts "s:p:o:u:n:d:" opt; do
  case $opt in
    s) secret=$OPTARG ;; p) public=$OPTARG ;; o) origin=${OPTARG%/} ;;
    u) base=${OPTARG%/} ;; n) notes=$OPTARG ;; d) out=$OPTARG ;; *) usage ;;
  esac
done
[ -n "$secret" ] && [ -n "$public" ] && [ -n "$origin" ] || usage
[ -f "$secret" ] || { echo "release: no secret key at $secret" >&2; exit 1; }
[ -f "$public" ] || { echo "release: no public key at $public" >&2; exit 1; }
case $origin in https://*) ;; *) echo "release: the service origin must be https" >&2; exit 1 ;; esac
base=${base:-$origin/updates}
command -v minisign >/dev/null || { echo "release: the minisign command is needed" >&2; exit 1; }

version=$(sed -n 's/^#define MORVANE_APP_VERSION "\(.*\)"$/\1/p' "$root/src/lib/app_config.cpp")
[ -n "$version" ] || { echo "release: no version found in src/lib/app_config.cpp" >&2; exit 1; }
platform=linux-$(uname -m)
pubkey=$(base64 -w0 "$public")

echo "== build MORVANE $version for $platform"
build=$root/build/release-publish
cmake -S "$root" -B "$build" -G Ninja -DMORVANE_PROFILE=release -DCMAKE_BUILD_TYPE=Release \
  -DMORVANE_BUILD_TESTS=OFF "-DMORVANE_SERVICE_ORIGIN=$origin" "-DMORVANE_UPDATE_ENDPOINT=$origin/updates/updater.json" \
  "-DMORVANE_UPDATE_PUBKEY=$pubkey" >/dev/null
ninja -C "$build" ${JOBS:+-j "$JOBS"} morvane
grep -a -q -F "$pubkey" "$build/morvane" || { echo "release: the program does not carry the public key" >&2; exit 1; }

mkdir -p "$out"
package=morvane-$version-$platform
cp "$build/morvane" "$out/$package"
strip "$out/$package"

echo "== sign $package"
# The trusted comment is signed with the package: tab-separated key:value
# fields, whose "version" the program compares with the manifest's, so an
# older signed release cannot pass for a newer one.
rm -f "$out/$package.minisig"
minisign -S -s "$secret" -m "$out/$package" -t "$(printf 'version:%s\tfile:%s' "$version" "$package")"
verified=$(minisign -V -p "$public" -m "$out/$package")
grep -q -F "$(printf 'Trusted comment: version:%s\t' "$version")" <<<"$verified" ||
  { echo "release: the signature does not carry the version" >&2; exit 1; }

echo "== manifest"
VERSION=$version NOTES=$notes PLATFORM=$platform URL=$base/$package SIG=$(base64 -w0 "$out/$package.minisig") \
  node -e '
    const e = process.env;
    const manifest = {
      version: e.VERSION,
      notes: e.NOTES,
      pub_date: new Date().toISOString().replace(/\.\d+Z$/, "Z"),
      platforms: { [e.PLATFORM]: { url: e.URL, signature: e.SIG } },
    };
    process.stdout.write(JSON.stringify(manifest, null, 2) + "\n");
  ' > "$out/updater.json"
echo "Publish $out/$package at $base/$package"
echo "and then $out/updater.json at $origin/updates/updater.json"

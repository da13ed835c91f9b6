#!/usr/bin/env bash
# Fetches Ruffle's web build, which plays the Flash slides, into .deps/ruffle (or DIR),
# where the build copies it from. A pinned version from the npm registry, and the
# tarball must match the SHA-512 pinned here: the player runs this code, so a changed
# package is refused rather than used.
# Usage: scripts/fetch-ruffle.sh [DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
version=0.6.0
sha512=3f65f5cc310d06888bb766633dcb14cda0f1a11edf545d9ed54fdb8bb85b2004048e4ca4c658d2a06f0081bcb01ef9555732fd639b4864c46a0f0226df58e03c
dest=${1:-$root/.deps/ruffle}
stamp="$version $sha512"

if [ -f "$dest/.fetched" ] && [ "$(cat "$dest/.fetched")" = "$stamp" ]; then
    echo "fetch-ruffle: Ruffle $version is already in $dest"
    exit 0
fi
if ! command -v npm >/dev/null 2>&1; then
    echo "fetch-ruffle: npm is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
echo "fetch-ruffle: fetching @ruffle-rs/ruffle@$version"
(cd "$tmp" && npm pack --silent --loglevel=error "@ruffle-rs/ruffle@$version" >/dev/null)
tarball=$(find "$tmp" -maxdepth 1 -name '*.tgz' | head -n 1)
if [ -z "$tarball" ]; then
    echo "fetch-ruffle: npm gave no package" >&2
    exit 1
fi
actual=$(sha512sum "$tarball" | cut -d ' ' -f 1)
if [ "$actual" != "$sha512" ]; then
    echo "fetch-ruffle: the package's SHA-512 is not the pinned one; not using it" >&2
    echo "  expected $sha512" >&2
    echo "  got      $actual" >&2
    exit 1
fi
mkdir -p "$tmp/unpacked"
tar -xzf "$tarball" -C "$tmp/unpacked" --no-same-owner --no-same-permissions
# The scripts and WebAssembly modules the page loads, and the licence texts.
mkdir -p "$tmp/ruffle"
find "$tmp/unpacked/package" -maxdepth 1 -type f \
    \( -name '*.js' -o -name '*.wasm' -o -name 'LICENSE*' -o -name 'package.json' \) \
    -exec cp {} "$tmp/ruffle/" \;
echo "$stamp" >"$tmp/ruffle/.fetched"
rm -rf "$dest"
mkdir -p "$(dirname "$dest")"
mv "$tmp/ruffle" "$dest"
echo "fetch-ruffle: Ruffle $version is in $dest"

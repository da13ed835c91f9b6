#!/usr/bin/env bash
# From a fresh clone to passing tests: installs what is missing, builds, runs every
# test, then runs the tests again under AddressSanitizer + UndefinedBehaviorSanitizer
# and fuzzes every parser we own for 30 seconds each.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" all
"$root/scripts/fetch-ruffle.sh"

"$root/scripts/configure.sh" "$root/build"
(cd "$root/build" && ctest --output-on-failure -j 2)

"$root/scripts/configure.sh" "$root/build-asan" -DTESSAVIRO_SANITIZE=ON -DTESSAVIRO_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j 2)

if [ -x "$root/scripts/fuzz.sh" ]; then
    "$root/scripts/fuzz.sh" 30
fi

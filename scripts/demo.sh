#!/usr/bin/env bash
# From a fresh clone to the demo saver: installs what is missing, builds, makes the
# demo package and shows it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" build
"$root/scripts/fetch-ruffle.sh"
"$root/scripts/configure.sh" "$root/build" -DTESSAVIRO_TESTS=OFF -DTESSAVIRO_BENCH=OFF
"$root/scripts/make-demo.sh" "$root/build"

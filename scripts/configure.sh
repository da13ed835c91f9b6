#!/usr/bin/env bash
# Configures and builds one build tree. Usage: scripts/configure.sh BUILD_DIR [cmake args...]
# Compiles through ccache when it is there. CCACHE_BASEDIR makes the cached objects
# independent of where the clone lives, so a fresh clone reuses what an earlier one built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
launcher=()
if command -v ccache >/dev/null 2>&1; then
    export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# Installs and packages under /usr, where the player then looks for its files.
cmake -S "$root" -B "$dir" -G Ninja "${launcher[@]}" -DCMAKE_INSTALL_PREFIX=/usr "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"

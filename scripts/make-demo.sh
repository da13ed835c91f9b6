#!/usr/bin/env bash
# Builds the demo saver from the project's own generated pictures and plays it.
set -euo pipefail
build=${1:-build}
echo "make-demo: the demo saver is not built yet"

#!/usr/bin/env bash
# How fast tessaviro-export renders a plain film, and how good the film is: a saver of
# three 1920x1080 PNG pictures (the demo's drawn landscapes, scaled), 3 s each, effect
# 115 (a crossfade) at speed 6, exported with --size 1920x1080 --fps 30 --slides 3 to
# MP4 and WebM. Prints the wall time per second of film (start-up included; the goal is
# at most 0.33 s), the CPU time, the file's size and its quality against the pictures
# the show drew (export_quality: PSNR and SSIM of luma, mean and worst frame).
# Reports figures (best run and spread); asserts nothing.
# Usage: bench/export/export-three-slides.sh [BUILD_DIR] [RUNS]   (default: build 3)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-3}
tool="$build/tools/export/tessaviro-export"
quality="$build/bench/export/export_quality"
for p in "$tool" "$quality" "$build/tools/pkg/tessaviro-pkg"; do
    [ -x "$p" ] || { echo "export-three-slides: build $(basename "$p") first" >&2; exit 1; }
done
python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" -c 'import numpy, PIL' 2>/dev/null || { echo "export-three-slides: needs Python with numpy and Pillow" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The user's stored settings stay out of the measurement.
export XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen

"$python" "$root/scripts/draw-demo-pictures.py" "$work" >/dev/null
"$python" - "$work" <<'PY'
import sys
from PIL import Image
for i, name in enumerate(["ridges", "aurora", "tide"]):
    Image.open(f"{sys.argv[1]}/{name}.jpg").convert("RGB").resize((1920, 1080), Image.LANCZOS).save(f"{sys.argv[1]}/p{i}.png")
PY
printf '{"header": {"Seconds": 3, "EffectSpeed": 6, "Mute": true}, "texts": {"Title": "Three", "Effect": [115]},
  "slides": [{"file": "p0.png"}, {"file": "p1.png"}, {"file": "p2.png"}]}\n' >"$work/three.json"
"$build/tools/pkg/tessaviro-pkg" build "$work/three.json" -o "$work/three.scr" --bare >/dev/null
args=(--size 1920x1080 --fps 30 --slides 3)

echo "export-three-slides: $runs runs on $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
declare -A res
TIMEFORMAT='%R %U %S'
for r in $(seq "$runs"); do
    for ext in mp4 webm; do
        { time "$tool" "$work/three.scr" -o "$work/film.$ext" "${args[@]}" 2>"$work/log"; } 2>"$work/time"
        read -r wall user sys <"$work/time"
        frames=$(tail -1 "$work/log" | sed -n 's/.*, \([0-9]*\) frames.*/\1/p')
        line=$(awk -v f="$frames" -v wall="$wall" -v cpu="$(awk -v u="$user" -v s="$sys" 'BEGIN{print u + s}')" 'BEGIN {
            printf "%.3f s a film second (%.1f s film in %.2f s), CPU %.2f s a film second", wall / (f / 30), f / 30, wall, cpu / (f / 30) }')
        res[$ext]+="$(awk -v f="$frames" -v wall="$wall" 'BEGIN { printf "%.3f", wall / (f / 30) }') "
        echo "  run $r $ext: $line; $(stat -c %s "$work/film.$ext") bytes; load $(cut -d' ' -f1 /proc/loadavg)"
    done
done
echo
for ext in mp4 webm; do
    echo "${res[$ext]}" | tr ' ' '\n' | grep . | sort -g | awk -v ext="$ext" '
        { v[NR] = $1 } END { printf "%-5s best %.3f s a film second, spread %.3f .. %.3f (goal <= 0.33)\n", ext, v[1], v[1], v[NR] }'
    echo "      quality: $("$quality" "$work/three.scr" "$work/film.$ext" "${args[@]}" 2>/dev/null)"
done

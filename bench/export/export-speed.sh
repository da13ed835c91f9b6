#!/usr/bin/env bash
# How fast tessaviro-export renders: seconds of video per second of work, at 1080p30,
# for WebM (VP8 + Opus) and MP4 (H.264 + AAC), on the demo saver (pictures with
# captions and a mask, seven effects of different families, a clip, a MIDI melody).
# Usage: bench/export/export-speed.sh [BUILD_DIR] [WxH] [FPS]   (default: build 1920x1080 30)
# The machine's load is printed too: other work on it slows the figures down.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
size=${2:-1920x1080}
fps=${3:-30}
tool="$build/tools/export/tessaviro-export"
[ -x "$tool" ] || { echo "export-speed: build tessaviro-export first ($tool)" >&2; exit 1; }
"$root/scripts/make-demo.sh" "$build" --no-run >/dev/null
saver="$build/demo/tessaviro-demo.scr"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# The user's stored settings stay out of the measurement.
export XDG_CONFIG_HOME="$out/config"

echo "export-speed: $size at $fps fps on $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
TIMEFORMAT='%R %U %S'
for ext in webm mp4; do
    { time "$tool" "$saver" -o "$out/demo.$ext" --size "$size" --fps "$fps" 2>"$out/log.$ext"; } 2>"$out/time.$ext"
    read -r wall user sys <"$out/time.$ext"
    frames=$(tail -1 "$out/log.$ext" | sed -n 's/.*, \([0-9]*\) frames.*/\1/p')
    awk -v ext="$ext" -v f="$frames" -v fps="$fps" -v wall="$wall" -v cpu="$(awk -v u="$user" -v s="$sys" 'BEGIN{print u + s}')" \
        -v load="$(cut -d' ' -f1 /proc/loadavg)" 'BEGIN {
            video = f / fps
            printf "%-5s %6.1f s of video in %6.1f s: %5.2fx real time; CPU %6.1f s (%.2f s of video per CPU second); load %s\n",
                ext, video, wall, video / wall, cpu, video / cpu, load
        }'
done

#!/bin/sh
# The package tools are thin front ends over the widget-free core: a window library,
# the media framework or a web engine in their link map would mean a layer leaked.
# Usage: check-linkage.sh PROGRAM...
status=0
for program in "$@"; do
    leaked=$(ldd "$program" | grep -E 'libQt6(Widgets|WebEngine|Multimedia)|libgst' || true)
    if [ -n "$leaked" ]; then
        echo "$program links what a tool must not:" >&2
        echo "$leaked" >&2
        status=1
    fi
done
exit $status

# shellcheck shell=bash disable=SC2034
# Sourced by the scripts, checks and benchmarks that need a private X server.
#
# xvfb_start [-n FIRST] [-l LOG] [-u USER] SIZE [XVFB_ARG...]
#   Starts Xvfb with one screen of SIZE (WIDTHxHEIGHT, 24 bits a pixel) on the first
#   free display from FIRST on (default 100; a hundred numbers are tried) and returns
#   once the server accepts clients. Sets XVFB_DISPLAY (":N") and XVFB_PID, the
#   server's own process: end it with xvfb_stop, or kill that pid. Call it in the
#   script's own shell, not in $(...), or the two are lost.
#   -l LOG   the server's output goes there (default: nowhere)
#   -u USER  the server runs as USER, through setpriv (whose pid is the server's)
#   Returns 1 with a message when no server could be started.
# xvfb_stop
#   Ends the server xvfb_start started, and waits for it.

# A process that ended stays a zombie until its parent waits for it, and kill -0
# still reaches a zombie: that is not running.
xvfb_running() {
    [ -r "/proc/$1/status" ] && ! grep -q '^State:.*Z' "/proc/$1/status" 2>/dev/null
}

xvfb_start() {
    local first=100 log=/dev/null user="" opt OPTIND=1
    while getopts "n:l:u:" opt; do
        case $opt in
        n) first=$OPTARG ;;
        l) log=$OPTARG ;;
        u) user=$OPTARG ;;
        *) return 2 ;;
        esac
    done
    shift $((OPTIND - 1))
    if [ $# -lt 1 ]; then
        echo "xvfb_start: which screen size?" >&2
        return 2
    fi
    local size=$1
    shift
    local as_user=()
    if [ -n "$user" ]; then
        as_user=(setpriv --reuid="$user" --regid="$user" --init-groups --)
    fi
    local ready n pid waited
    ready=$(mktemp) || return 1
    XVFB_DISPLAY=""
    XVFB_PID=""
    for ((n = first; n < first + 100; n++)); do
        if [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; then
            continue
        fi
        : >"$ready"
        # The server writes its number to -displayfd once it accepts clients. One that
        # lost the race for this number to another server ends at once; the next
        # number is tried then.
        "${as_user[@]}" Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp -displayfd 3 "$@" \
            3>"$ready" >"$log" 2>&1 &
        pid=$!
        waited=0
        while [ ! -s "$ready" ] && xvfb_running "$pid" && [ $waited -lt 200 ]; do
            sleep 0.1
            waited=$((waited + 1))
        done
        if [ -s "$ready" ] && xvfb_running "$pid"; then
            rm -f "$ready"
            XVFB_DISPLAY=":$n"
            XVFB_PID=$pid
            return 0
        fi
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        # Without another server's lock on the number, the race was not the reason.
        if [ ! -e "/tmp/.X$n-lock" ]; then
            rm -f "$ready"
            echo "xvfb_start: Xvfb did not start on :$n (its output: $log)" >&2
            return 1
        fi
    done
    rm -f "$ready"
    echo "xvfb_start: no free display from :$first to :$((first + 99))" >&2
    return 1
}

xvfb_stop() {
    if [ -n "${XVFB_PID:-}" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
    fi
    XVFB_PID=""
    XVFB_DISPLAY=""
}

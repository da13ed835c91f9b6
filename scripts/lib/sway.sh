# shellcheck shell=bash disable=SC2034
# Sourced by the checks and benchmarks that need a private Wayland compositor: sway on
# its headless backend (no GPU, no input devices, software rendering).
#
# sway_start [-u USER] [-n OUTPUTS] [-m WIDTHxHEIGHT] [-s SCALE] [-l LOG] DIR
#   Starts sway with OUTPUTS outputs (default 1), HEADLESS-1, HEADLESS-2, ... side by
#   side, each of WIDTHxHEIGHT (default 1024x768), HEADLESS-1 at SCALE (default 1),
#   and returns once it answers on its IPC socket. DIR is the run's own directory
#   (made if missing): sway's config, its private XDG_RUNTIME_DIR (rt/) and the
#   user's home (home/) go there. sway refuses to run as root: as root, -u USER is
#   needed, and sway and every client started through sway_run run as USER (setpriv).
#   Sets SWAY_PID (sway's own process: end it with sway_stop, or kill that pid),
#   SWAY_RUNTIME_DIR, SWAY_DISPLAY (the socket's name in it), SWAY_SOCKET (the
#   socket's full path, which WAYLAND_DISPLAY also takes), SWAYSOCK (its IPC socket),
#   SWAY_HOME, and SWAY_AS_USER and SWAY_ENV (what sway_run puts before a command).
#   A virtual keyboard stays plugged in (with wtype, where it is installed), so that
#   clients have a keyboard before sway_key presses one.
#   Call it in the script's own shell, not in $(...), or these are lost.
#   Returns 1 with a message when sway did not come up.
# sway_run CMD...
#   Runs CMD as the user, in the session: WAYLAND_DISPLAY, XDG_RUNTIME_DIR, SWAYSOCK,
#   HOME and the XDG directories under it, nothing else of this shell's environment
#   but PATH. Add more with env: sway_run env QT_QPA_PLATFORM=wayland PROGRAM.
# sway_spawn CMD...
#   Starts CMD in the background as sway_run runs it, from this shell: SWAY_SPAWNED is
#   the program's own pid (setpriv and env run it in their place), to kill or wait
#   for. (sway_run CMD & would give the pid of a subshell.)
# sway_msg ARGS...     swaymsg in the session.
# sway_shot OUTPUT FILE
#   A screenshot of one output (grim), at the output's own pixels, PNG or, for a FILE
#   that ends in .ppm, PPM.
# sway_key KEY...      Presses and releases each key (wtype -k: Escape, space, a).
# sway_stop            Ends sway and waits for it.

# A process that ended stays a zombie until its parent waits for it, and kill -0
# still reaches a zombie: that is not running.
sway_running() {
    [ -r "/proc/$1/status" ] && ! grep -q '^State:.*Z' "/proc/$1/status" 2>/dev/null
}

sway_start() {
    local user="" outputs=1 mode=1024x768 scale=1 log=/dev/null opt OPTIND=1
    while getopts "u:n:m:s:l:" opt; do
        case $opt in
        u) user=$OPTARG ;;
        n) outputs=$OPTARG ;;
        m) mode=$OPTARG ;;
        s) scale=$OPTARG ;;
        l) log=$OPTARG ;;
        *) return 2 ;;
        esac
    done
    shift $((OPTIND - 1))
    if [ $# -ne 1 ]; then
        echo "sway_start: which directory?" >&2
        return 2
    fi
    local dir=$1
    SWAY_PID=""
    if [ "$(id -u)" -eq 0 ] && [ -z "$user" ]; then
        echo "sway_start: sway does not run as root: give a user with -u" >&2
        return 2
    fi
    mkdir -p "$dir/rt" "$dir/home" || return 1
    chmod 755 "$dir"
    chmod 700 "$dir/rt"
    SWAY_AS_USER=()
    if [ -n "$user" ]; then
        chown "$user:" "$dir/rt" "$dir/home" || return 1
        SWAY_AS_USER=(setpriv --reuid="$user" --regid="$user" --init-groups --)
    fi
    SWAY_RUNTIME_DIR=$dir/rt
    SWAY_HOME=$dir/home
    # No Xwayland, no bar, no borders: a window full screen covers its output exactly,
    # and a tiled one its output's whole area.
    cat >"$dir/sway.config" <<'CONFIG'
xwayland disable
default_border none
default_floating_border none
focus_on_window_activation focus
CONFIG
    chmod 644 "$dir/sway.config"
    # setpriv runs sway itself (no process in between): $! is sway's pid.
    "${SWAY_AS_USER[@]}" env -i PATH="$PATH" HOME="$SWAY_HOME" XDG_RUNTIME_DIR="$SWAY_RUNTIME_DIR" \
        WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman WLR_HEADLESS_OUTPUTS=1 \
        sway -c "$dir/sway.config" >"$log" 2>&1 &
    SWAY_PID=$!
    local waited=0 ipc="" f
    while [ $waited -lt 200 ] && sway_running "$SWAY_PID"; do
        ipc="" SWAY_DISPLAY=""
        for f in "$SWAY_RUNTIME_DIR"/sway-ipc.*.sock; do [ -S "$f" ] && ipc=$f; done
        for f in "$SWAY_RUNTIME_DIR"/wayland-[0-9]*; do [ -S "$f" ] && SWAY_DISPLAY=${f##*/}; done
        if [ -n "$ipc" ] && [ -n "$SWAY_DISPLAY" ]; then
            SWAYSOCK=$ipc
            SWAY_SOCKET=$SWAY_RUNTIME_DIR/$SWAY_DISPLAY
            # The session's environment for its clients: nothing of this shell's but PATH.
            SWAY_ENV=(env -i PATH="$PATH" HOME="$SWAY_HOME" XDG_RUNTIME_DIR="$SWAY_RUNTIME_DIR"
                WAYLAND_DISPLAY="$SWAY_DISPLAY" SWAYSOCK="$SWAYSOCK" XDG_CONFIG_HOME="$SWAY_HOME/config"
                XDG_DATA_HOME="$SWAY_HOME/share" XDG_CACHE_HOME="$SWAY_HOME/cache")
            sway_msg -t get_version >/dev/null 2>&1 && break
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
    if ! sway_running "$SWAY_PID" || ! sway_msg -t get_version >/dev/null 2>&1; then
        echo "sway_start: sway did not come up (its output: $log)" >&2
        sway_stop
        return 1
    fi
    local n
    for ((n = 2; n <= outputs; n++)); do
        sway_msg create_output >/dev/null || { echo "sway_start: no output $n" >&2; sway_stop; return 1; }
    done
    # Side by side, left to right, as a row of monitors on a desk.
    local x=0 width=${mode%x*}
    for ((n = 1; n <= outputs; n++)); do
        sway_msg output "HEADLESS-$n" mode "$mode" position "$x" 0 >/dev/null ||
            { echo "sway_start: cannot set up HEADLESS-$n" >&2; sway_stop; return 1; }
        x=$((x + width))
    done
    if [ "$scale" != 1 ]; then
        sway_msg output HEADLESS-1 scale "$scale" >/dev/null ||
            { echo "sway_start: cannot scale HEADLESS-1 by $scale" >&2; sway_stop; return 1; }
    fi
    # A keyboard stays plugged in for the whole run, as on a real seat: a virtual one
    # (wtype, asleep for an hour). Without it the seat has a keyboard only while a
    # sway_key runs, and a client that binds it late misses the key. Asleep, wtype
    # would not notice sway's end: a watch ends it with sway, however sway ends.
    SWAY_KEYBOARD_PID=""
    if command -v wtype >/dev/null 2>&1; then
        (
            sway_spawn wtype -s 3600000
            while sway_running "$SWAY_PID" && sway_running "$SWAY_SPAWNED"; do sleep 0.5; done
            kill "$SWAY_SPAWNED" 2>/dev/null
            wait "$SWAY_SPAWNED" 2>/dev/null
        ) >/dev/null 2>&1 &
        SWAY_KEYBOARD_PID=$!
        local seat waited=0
        while [ $waited -lt 50 ]; do
            seat=$(sway_msg -t get_inputs -r 2>/dev/null || true)
            case $seat in *keyboard*) break ;; esac
            sleep 0.1
            waited=$((waited + 1))
        done
    fi
    return 0
}

sway_run() {
    "${SWAY_AS_USER[@]}" "${SWAY_ENV[@]}" "$@"
}

sway_spawn() {
    "${SWAY_AS_USER[@]}" "${SWAY_ENV[@]}" "$@" &
    SWAY_SPAWNED=$!
}

sway_msg() {
    sway_run swaymsg "$@"
}

sway_shot() {
    local type=png
    case $2 in *.ppm) type=ppm ;; esac
    # grim writes to its standard output: the file stays this shell's, wherever it is.
    sway_run grim -t "$type" -o "$1" - >"$2"
}

sway_key() {
    local key
    for key in "$@"; do
        sway_run wtype -k "$key" || return 1
    done
}

sway_stop() {
    if [ -n "${SWAY_PID:-}" ]; then
        kill "$SWAY_PID" 2>/dev/null || true
        local waited=0
        while sway_running "$SWAY_PID" && [ $waited -lt 50 ]; do
            sleep 0.1
            waited=$((waited + 1))
        done
        kill -9 "$SWAY_PID" 2>/dev/null || true
        wait "$SWAY_PID" 2>/dev/null || true
    fi
    # The keyboard's watch ends with sway.
    if [ -n "${SWAY_KEYBOARD_PID:-}" ]; then
        wait "$SWAY_KEYBOARD_PID" 2>/dev/null || true
    fi
    SWAY_PID=""
    SWAY_KEYBOARD_PID=""
}

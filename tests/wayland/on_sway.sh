#!/usr/bin/env bash
# on_sway.sh BUILD_DIR TEST [ARGUMENTS...]
# Runs TEST in a Wayland session of its own: headless sway (pixman renderer, one 1920x1080
# output, at the scale ONDRAVA_SWAY_SCALE if set), PipeWire and the desktop portals on a private
# session bus. sway refuses to run as root, so root runs it as an unprivileged user made for the
# purpose; the test and the program's binaries are copied where that user may run them. The
# sway configuration binds Ctrl+Shift+0/9/8 to the program's command line, as the README tells
# users to. A virtual pointer gives the seat a pointer that `swaymsg seat - cursor ...` moves
# and clicks. TEST sees ONDRAVA_BIN (the program) and SWAYSOCK; its status is ours.
set -euo pipefail

user=ondrava-wayland

if [ "${1:-}" = --inside ]; then
    shift
    cd "$XDG_RUNTIME_DIR"
    bin=$XDG_RUNTIME_DIR/bin
    cat >sway.conf <<CONF
output HEADLESS-1 mode 1920x1080 position 0 0 scale ${ONDRAVA_SWAY_SCALE:-1}
default_border pixel 2
focus_follows_mouse no
# The renderer draws the pointer into the screen's pictures: it hides after a second at rest.
seat * hide_cursor 1000
bindsym Ctrl+Shift+0 exec $bin/ondrava --region
bindsym Ctrl+Shift+9 exec $bin/ondrava --window
bindsym Ctrl+Shift+8 exec $bin/ondrava --desktop
CONF
    export XDG_CURRENT_DESKTOP=sway XDG_SESSION_TYPE=wayland
    WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
        sway -c sway.conf >sway.log 2>&1 &
    sway=$!
    pids=()
    # Runs on the way out, where a failure must not change our status.
    finish() {
        kill "${pids[@]}" $sway 2>/dev/null || true
        wait 2>/dev/null || true
        # The document portal mounts its file system in the runtime directory.
        fusermount3 -uz "$XDG_RUNTIME_DIR/doc" 2>/dev/null || true
    }
    trap finish EXIT
    for _ in $(seq 200); do
        socket=$(ls -1 sway-ipc.*.sock 2>/dev/null | head -n1 || true)
        display=$(ls -1 wayland-? 2>/dev/null | head -n1 || true)
        [ -n "$socket" ] && [ -n "$display" ] && break
        sleep 0.05
    done
    if [ -z "$socket" ] || [ -z "$display" ]; then
        echo "sway did not start:" >&2
        cat sway.log >&2
        exit 1
    fi
    export SWAYSOCK=$XDG_RUNTIME_DIR/$socket WAYLAND_DISPLAY=$display
    pipewire >pipewire.log 2>&1 &
    pids+=($!)
    # The seat's pointer: without one, clients get no pointer events at all.
    if [ -x "$bin/ondrava-test-pointer" ]; then
        coproc pointer { "$bin/ondrava-test-pointer"; }
        pids+=($!)
        read -r -t 10 ready <&"${pointer[0]}" || ready=
        if [ "$ready" != ready ]; then
            echo "no virtual pointer" >&2
            exit 1
        fi
    fi
    dbus-update-activation-environment XDG_RUNTIME_DIR WAYLAND_DISPLAY XDG_CURRENT_DESKTOP SWAYSOCK
    # Where the portal lies differs between distributions: its D-Bus service file says.
    portal=$(sed -n 's/^Exec=//p' /usr/share/dbus-1/services/org.freedesktop.portal.Desktop.service)
    if [ ! -x "$portal" ]; then
        echo "xdg-desktop-portal was not found (its D-Bus service names '$portal')" >&2
        exit 1
    fi
    "$portal" >portal.log 2>&1 &
    pids+=($!)
    for _ in $(seq 200); do
        dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.freedesktop.portal.Desktop 2>/dev/null |
            grep -q 'boolean true' && break
        sleep 0.05
    done
    export ONDRAVA_BIN=$bin/ondrava
    status=0
    "$@" || status=$?
    if [ $status -ne 0 ]; then
        echo "--- sway log" >&2; tail -n 20 sway.log >&2
        echo "--- portal log" >&2; tail -n 20 portal.log >&2
    fi
    exit $status
fi

build=$1
shift
runtime=$(mktemp -d)
trap 'rm -rf "$runtime" 2>/dev/null || true' EXIT
mkdir "$runtime/bin"
cp "$build/ondrava" "$build/ondrava-clipboard" "$1" "$0" "$runtime/bin/"
# The tests' pointer and their other program's window (a build without tests has neither).
for helper in ondrava-test-pointer ondrava-test-window; do
    [ -x "$build/$helper" ] && cp "$build/$helper" "$runtime/bin/"
done
test="$runtime/bin/$(basename "$1")"
shift
# The sanitizers' settings go along; a suppression file is copied too.
lsan=${LSAN_OPTIONS:-}
if [[ $lsan =~ (^|:)suppressions=([^:]*) ]]; then
    cp "${BASH_REMATCH[2]}" "$runtime/lsan.supp"
    lsan=${lsan//${BASH_REMATCH[2]}/$runtime/lsan.supp}
fi
environment=(HOME="$runtime" PATH=/usr/local/bin:/usr/bin:/bin XDG_RUNTIME_DIR="$runtime"
             LANG=C.UTF-8 ASAN_OPTIONS="${ASAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}"
             LSAN_OPTIONS="$lsan" ONDRAVA_SWAY_SCALE="${ONDRAVA_SWAY_SCALE:-1}")
inside=("$runtime/bin/$(basename "$0")" --inside "$test" "$@")
if [ "$(id -u)" -eq 0 ]; then
    id "$user" >/dev/null 2>&1 ||
        useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user"
    chown -R "$user" "$runtime"
    chmod 700 "$runtime"
    runuser -u "$user" -- env -i "${environment[@]}" dbus-run-session -- "${inside[@]}" </dev/null
else
    env -i "${environment[@]}" dbus-run-session -- "${inside[@]}" </dev/null
fi

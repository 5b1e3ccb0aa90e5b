#!/usr/bin/env bash
# on_wayland.sh sway|kde|gnome BUILD_DIR TEST [ARGUMENTS...]
# Runs TEST in a Wayland session of its own, with PipeWire and the desktop portals on a private
# session bus:
#   sway  headless sway (pixman renderer, one 1920x1080 output, at the scale ONDRAVA_SWAY_SCALE
#         if set); its configuration binds Ctrl+Shift+0/9/8 to the program's command line, as
#         the README tells users to; a virtual pointer gives the seat a pointer that
#         `swaymsg seat - cursor ...` moves and clicks. TEST sees SWAYSOCK.
#   kde   KDE Plasma 5.27's KWin on a virtual 1920x1080 output (software rendering), with
#         KDE's portal and KWin's own global shortcuts (kglobalaccel); an empty ~/Pictures, as
#         a login makes it. KWin lets the test take its own screenshots (ScreenShot2).
#   gnome GNOME Shell 43 headless on a virtual 1920x1080 monitor with GNOME's portal, which lets
#         programs take screenshots (as once allowed by the user); a solid blue background.
#         mutter's remote-desktop service gives the test a keyboard and a pointer. The user's
#         folders and ~/.config/user-dirs.dirs as a login makes them, in the session's language.
# The session speaks ONDRAVA_SESSION_LANG (C.UTF-8 by default; another locale must have been
# generated: scripts/setup.sh --tests generates zh_CN.UTF-8). HOME is a folder of its own in
# /var/tmp.
# None runs as root: root runs the session as an unprivileged user made for the purpose; the
# test and the program's binaries are copied where that user may run them. TEST sees
# ONDRAVA_BIN (the program) and ONDRAVA_COMPOSITOR_PID; its status is ours.
set -euo pipefail

user=ondrava-wayland

# Starts sway; sets SWAYSOCK and WAYLAND_DISPLAY.
start_sway() {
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
        sway -c sway.conf >compositor.log 2>&1 &
    compositor=$!
    for _ in $(seq 200); do
        socket=$(ls -1 sway-ipc.*.sock 2>/dev/null | head -n1 || true)
        display=$(ls -1 wayland-? 2>/dev/null | head -n1 || true)
        [ -n "$socket" ] && [ -n "$display" ] && break
        sleep 0.05
    done
    if [ -z "$socket" ] || [ -z "$display" ]; then
        echo "sway did not start:" >&2
        cat compositor.log >&2
        exit 1
    fi
    export SWAYSOCK=$XDG_RUNTIME_DIR/$socket WAYLAND_DISPLAY=$display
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
}

# Starts KWin; sets WAYLAND_DISPLAY.
start_kde() {
    export XDG_CURRENT_DESKTOP=KDE XDG_SESSION_DESKTOP=KDE XDG_SESSION_TYPE=wayland \
        KDE_FULL_SESSION=true KDE_SESSION_VERSION=5
    mkdir -p "$HOME/Pictures"
    # kwin_wayland carries a file capability (cap_sys_resource) that makes exec fail where the
    # bounding set lacks it (containers); a copy has none.
    cp /usr/bin/kwin_wayland bin/kwin_wayland
    KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 bin/kwin_wayland --virtual --width 1920 \
        --height 1080 --socket wayland-kde --no-lockscreen >compositor.log 2>&1 &
    compositor=$!
    for _ in $(seq 400); do
        [ -S wayland-kde ] && busctl --user status org.kde.KWin >/dev/null 2>&1 && break
        sleep 0.05
    done
    if ! [ -S wayland-kde ]; then
        echo "KWin did not start:" >&2
        cat compositor.log >&2
        exit 1
    fi
    export WAYLAND_DISPLAY=wayland-kde
}

# Starts GNOME Shell headless on a virtual 1920x1080 monitor (software rendering, no Xwayland), on
# a solid background, without animations, the overview left; sets WAYLAND_DISPLAY. Only GNOME's
# own portal back ends, as on a GNOME install (xdg-desktop-portal would otherwise take an
# interface GNOME lacks from any other installed back end).
start_gnome() {
    export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_DESKTOP=gnome XDG_SESSION_TYPE=wayland \
        LIBGL_ALWAYS_SOFTWARE=1 GSETTINGS_BACKEND=dconf
    # Desktop, Downloads, Pictures, ... (桌面, 下载, 图片, ... on a Chinese desktop), as the
    # session's start makes them.
    xdg-user-dirs-update
    if ! grep -q '^XDG_PICTURES_DIR=' "$HOME/.config/user-dirs.dirs"; then
        echo "xdg-user-dirs-update made no pictures folder" >&2
        exit 1
    fi
    # gnome-shell insists on a system bus: an empty one of its own.
    dbus-daemon --config-file=/usr/share/dbus-1/session.conf \
        --address="unix:path=$XDG_RUNTIME_DIR/system_bus" --nofork --nopidfile >system-bus.log 2>&1 &
    pids+=($!)
    export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/system_bus
    for _ in $(seq 100); do [ -S system_bus ] && break; sleep 0.05; done
    gsettings set org.gnome.desktop.background picture-options none
    gsettings set org.gnome.desktop.background color-shading-type solid
    gsettings set org.gnome.desktop.background primary-color '#204a87'
    gsettings set org.gnome.desktop.interface enable-animations false
    gsettings set org.gnome.desktop.interface enable-hot-corners false
    gsettings set org.gnome.desktop.session idle-delay 0
    gsettings set org.gnome.desktop.screensaver lock-enabled false
    gsettings set org.gnome.desktop.notifications show-banners false
    # What the shell starts through the bus (the portal among them) finds the display and
    # GNOME's back ends alone.
    mkdir -p portals
    cp /usr/share/xdg-desktop-portal/portals/{gnome,gtk,gnome-shell}.portal portals/
    export XDG_DESKTOP_PORTAL_DIR=$XDG_RUNTIME_DIR/portals WAYLAND_DISPLAY=wayland-gnome
    dbus-update-activation-environment --all
    env -u WAYLAND_DISPLAY gnome-shell --headless --wayland --no-x11 \
        --wayland-display=wayland-gnome --virtual-monitor 1920x1080 >compositor.log 2>&1 &
    compositor=$!
    if ! timeout 60 gdbus wait --session --timeout 60 org.gnome.Shell.Screenshot; then
        echo "GNOME Shell did not start:" >&2
        cat compositor.log >&2
        exit 1
    fi
    local overview=(gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell
                    --method org.freedesktop.DBus.Properties.Get org.gnome.Shell OverviewActive)
    for _ in $(seq 100); do
        [ "$("${overview[@]}" 2>/dev/null)" = "(<true>,)" ] && break
        sleep 0.1
    done
    for _ in $(seq 50); do
        gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
            --method org.freedesktop.DBus.Properties.Set org.gnome.Shell OverviewActive \
            '<false>' >/dev/null 2>&1 || true
        sleep 0.2
        [ "$("${overview[@]}" 2>/dev/null)" = "(<false>,)" ] && break
    done
}

# Lets programs outside a sandbox take screenshots through GNOME's portal without asking, as a
# user who once allowed it (xdg-desktop-portal 1.16 keeps it under table "screenshot", app "").
allow_screenshots() {
    gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore \
        --object-path /org/freedesktop/impl/portal/PermissionStore \
        --method org.freedesktop.impl.portal.PermissionStore.SetPermission \
        screenshot true screenshot '' "['yes']" >/dev/null
}

# Starts the program that the D-Bus service file of `name` names (where it lies differs between
# distributions), logging to `log`; waits until it has the name.
start_service() {
    local name=$1 log=$2 program
    program=$(sed -n 's/^Exec=//p' "/usr/share/dbus-1/services/$name.service" 2>/dev/null || true)
    if [ ! -x "$program" ]; then
        echo "$name was not found (its D-Bus service names '$program')" >&2
        exit 1
    fi
    "$program" >"$log" 2>&1 &
    pids+=($!)
    for _ in $(seq 400); do
        dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner "string:$name" 2>/dev/null |
            grep -q 'boolean true' && return
        sleep 0.05
    done
}

if [ "${1:-}" = --inside ]; then
    session=$2
    shift 2
    cd "$XDG_RUNTIME_DIR"
    bin=$XDG_RUNTIME_DIR/bin
    pids=()
    compositor=
    # Runs on the way out, where a failure must not change our status. Clients first: KDE's
    # portal crashes when KWin goes before it.
    finish() {
        [ ${#pids[@]} -gt 0 ] && kill "${pids[@]}" 2>/dev/null || true
        for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
        [ -n "$compositor" ] && kill "$compositor" 2>/dev/null || true
        wait 2>/dev/null || true
        # The document portal mounts its file system in the runtime directory.
        fusermount3 -uz "$XDG_RUNTIME_DIR/doc" 2>/dev/null || true
    }
    trap finish EXIT
    "start_$session"
    pipewire >pipewire.log 2>&1 &
    pids+=($!)
    dbus-update-activation-environment --all
    if [ "$session" = kde ]; then
        start_service org.freedesktop.impl.portal.desktop.kde portal-kde.log
    fi
    start_service org.freedesktop.portal.Desktop portal.log
    if [ "$session" = gnome ]; then
        allow_screenshots
    fi
    export ONDRAVA_BIN=$bin/ondrava ONDRAVA_COMPOSITOR_PID=$compositor
    status=0
    "$@" || status=$?
    if [ $status -ne 0 ]; then
        echo "--- compositor log" >&2; tail -n 20 compositor.log >&2
        echo "--- portal log" >&2; tail -n 20 portal.log >&2
    fi
    exit $status
fi

session=$1
build=$2
shift 2
case $session in
sway | kde | gnome) ;;
*) echo "usage: $0 sway|kde|gnome BUILD_DIR TEST [ARGUMENTS...]" >&2; exit 2 ;;
esac
runtime=$(mktemp -d)
# The home folder outside the temporary folder, as homes are: what a portal leaves there stays.
home=$(mktemp -d /var/tmp/ondrava-home.XXXXXX)
trap 'rm -rf "$runtime" "$home" 2>/dev/null || true' EXIT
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
environment=(HOME="$home" PATH=/usr/local/bin:/usr/bin:/bin XDG_RUNTIME_DIR="$runtime"
             LANG="${ONDRAVA_SESSION_LANG:-C.UTF-8}" ASAN_OPTIONS="${ASAN_OPTIONS:-}"
             UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" LSAN_OPTIONS="$lsan"
             ONDRAVA_SWAY_SCALE="${ONDRAVA_SWAY_SCALE:-1}")
inside=("$runtime/bin/$(basename "$0")" --inside "$session" "$test" "$@")
if [ "$(id -u)" -eq 0 ]; then
    id "$user" >/dev/null 2>&1 ||
        useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user"
    chown -R "$user" "$runtime" "$home"
    chmod 700 "$runtime" "$home"
    runuser -u "$user" -- env -i "${environment[@]}" dbus-run-session -- "${inside[@]}" </dev/null
else
    env -i "${environment[@]}" dbus-run-session -- "${inside[@]}" </dev/null
fi

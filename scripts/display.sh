# Sourced by the other scripts: a private X server (Xvfb) with a window manager (openbox), and a
# private session bus. start_private_display [WxHxD] exports DISPLAY; start_private_bus exports
# DBUS_SESSION_BUS_ADDRESS; stop_private_display ends them all again.

start_private_display() {
    local screen=${1:-1920x1080x24} fifo display
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    # -displayfd lets the server pick a free display and tell us which.
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    ONDRAVA_XVFB_PID=$!
    if ! read -r -t 20 display <"$fifo"; then
        rm -f "$fifo"
        echo "Xvfb did not start" >&2
        return 1
    fi
    rm -f "$fifo"
    export DISPLAY=":$display"
    openbox --sm-disable >/dev/null 2>&1 &
    ONDRAVA_OPENBOX_PID=$!
    local i
    # Ready in a fraction of a second; the bound is for a machine busy with a whole test suite.
    for i in $(seq 600); do
        if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
            return 0
        fi
        sleep 0.05
    done
    echo "openbox did not start on $DISPLAY" >&2
    return 1
}

# start_private_xorg WxH: Xorg's dummy driver instead of Xvfb (root only), whose RandR can lay
# monitors side by side: a screen of WxH pixels, monitors set with xrandr afterwards.
start_private_xorg() {
    local size=${1:-3200x1080} fifo display
    ONDRAVA_XORG_DIR=$(mktemp -d)
    cat >"$ONDRAVA_XORG_DIR/xorg.conf" <<CONF
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 256000
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0 - 1000.0
    VertRefresh 5.0 - 200.0
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual ${size/x/ }
    EndSubSection
EndSection
CONF
    fifo=$ONDRAVA_XORG_DIR/fd
    mkfifo "$fifo"
    Xorg -noreset -nolisten tcp -config "$ONDRAVA_XORG_DIR/xorg.conf" \
        -logfile "$ONDRAVA_XORG_DIR/log" -displayfd 3 3>"$fifo" >/dev/null 2>&1 &
    ONDRAVA_XVFB_PID=$!
    if ! read -r -t 20 display <"$fifo"; then
        echo "Xorg (dummy) did not start" >&2
        return 1
    fi
    export DISPLAY=":$display"
    openbox --sm-disable >/dev/null 2>&1 &
    ONDRAVA_OPENBOX_PID=$!
}

start_private_bus() {
    local info
    info=$(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1) || {
        echo "dbus-daemon did not start" >&2
        return 1
    }
    export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$info")
    ONDRAVA_BUS_PID=$(sed -n 2p <<<"$info")
}

stop_private_display() {
    local pid
    for pid in ${ONDRAVA_OPENBOX_PID:-} ${ONDRAVA_XVFB_PID:-} ${ONDRAVA_BUS_PID:-}; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    ONDRAVA_OPENBOX_PID=
    ONDRAVA_XVFB_PID=
    ONDRAVA_BUS_PID=
    [ -n "${ONDRAVA_XORG_DIR:-}" ] && rm -rf "$ONDRAVA_XORG_DIR"
    ONDRAVA_XORG_DIR=
}

#!/usr/bin/env bash
# Runs a test on Xorg's dummy driver laid out as two monitors of different sizes side by side:
# 1920 x 1080 at the left, 1280 x 1024 at its right, in a 3200 x 1080 screen whose bottom-right
# corner no monitor shows. The one output scans out the whole screen (so the pointer can go
# everywhere) and the two RandR monitors divide it. Needs root (Xorg); without it the test is
# skipped (77).
set -euo pipefail
[ "$(id -u)" -eq 0 ] || { echo "Xorg's dummy driver needs root: skipped"; exit 77; }
source "$(dirname "$0")/../../scripts/display.sh"
# A runtime folder of its own: the lock a running program holds there tells commands that it
# runs, and those of the tests on the shared display must not hear of this one.
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
trap 'stop_private_display; rm -rf "$XDG_RUNTIME_DIR"' EXIT
start_private_xorg 3200x1080
# A session bus of its own too: the program registers there, and the tests on the shared display
# that run meanwhile must not reach it.
start_private_bus
xrandr --newmode 3200x1080 200 3200 3248 3280 3360 1080 1083 1093 1111
xrandr --addmode DUMMY0 3200x1080
xrandr --fb 3200x1080 --output DUMMY0 --mode 3200x1080 --pos 0x0
xrandr --setmonitor L 1920/508x1080/286+0+0 DUMMY0
xrandr --setmonitor R 1280/339x1024/271+1920+0 none
for i in $(seq 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
done
"$@"

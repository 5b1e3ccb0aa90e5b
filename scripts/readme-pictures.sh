#!/usr/bin/env bash
# Makes the README's two pictures anew: Ondrava's frame holding a capture, and capture mode in the
# middle of a selection. Runs the program on a private X server and takes both pictures with its
# own command line. Writes res/readme/frame.png and res/readme/selection.png.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DONDRAVA_TESTS=OFF
cmake --build build

source scripts/display.sh
export XDG_RUNTIME_DIR=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; stop_private_display; rm -rf "$XDG_RUNTIME_DIR"' EXIT
start_private_display 1280x800x24
start_private_bus
mkdir -p res/readme
ondrava=$PWD/build/ondrava
# Taken without the session bus: the command line then captures by itself instead of asking the
# running Ondrava, which would step aside first.
shoot() { env -u DBUS_SESSION_BUS_ADDRESS "$ondrava" "$@"; }

xsetroot -solid '#2f5f8f'
xmessage -geometry +760+90 -fn fixed \
    "Ondrava captures the screen: a region, the foreground window or the whole desktop." &
pids+=($!)
sleep 1
"$ondrava" &
pids+=($!)
sleep 2
"$ondrava" --desktop                            # the running Ondrava takes it into its frame
xdotool search --sync --name ' - Ondrava$' windowactivate --sync windowsize --sync 900 600 \
    windowmove --sync 60 60
sleep 1
shoot --window --output res/readme/frame.png

xdotool key ctrl+shift+0                        # capture mode, then half a selection
sleep 2
xdotool mousemove 420 260 click 1
sleep 0.3
xdotool mousemove 700 430 mousemove 820 520
sleep 1
shoot --desktop --output res/readme/selection.png
xdotool key Escape key Escape
ls -l res/readme

#!/usr/bin/env bash
# Makes the README's pictures anew: Ondrava's frame holding a capture, capture mode in the middle
# of a selection, a capture marked up with the editor's tools, its text read, and the settings.
# Runs the program on a private X server and takes the pictures with its own command line. Writes
# res/readme/frame.png, selection.png, editor.png, ocr.png and options.png.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --tests # xdotool, xclip and a private X server
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DONDRAVA_TESTS=OFF
cmake --build build

source scripts/display.sh
export XDG_RUNTIME_DIR=$(mktemp -d)
# Pictures left unsaved when the script ends Ondrava are kept there, not among the user's.
export XDG_STATE_HOME=$XDG_RUNTIME_DIR/state
# And settings of its own (the last region it selects stays out of the user's), with the picture
# folder a Chinese desktop names.
export XDG_CONFIG_HOME=$XDG_RUNTIME_DIR/config
mkdir -p "$XDG_CONFIG_HOME"
echo 'XDG_PICTURES_DIR="/home/wei/图片"' >"$XDG_CONFIG_HOME/user-dirs.dirs"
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
kill "${pids[0]}"
sleep 1

# A capture of a sign-in window, marked up: the token hidden, an arrow, numbered steps, a note.
xmessage -geometry +60+60 -fn fixed -buttons "Sign in,Cancel" "$(printf '%s\n' \
    'Build server - sign in' '' \
    'Account:    zhang.wei@example.com' \
    'API token:  7f3a91c2-58be-4d0e-a1f6-93c2e07b5d14' '' \
    'The token is shown once. Keep it secret.')" &
pids+=($!)
sleep 1
"$ondrava" --desktop
xdotool search --sync --name ' - Ondrava$' windowactivate --sync windowsize --sync 1000 620 \
    windowmove --sync 20 20
xsetroot -solid black
sleep 1
# Where the picture's top-left pixel shows: the old background colour now shows only inside the
# view. Found in an uncompressed 24-bit BMP (rows bottom-up), without another image tool.
shoot --desktop --output "$XDG_RUNTIME_DIR/shot.bmp"
read -r left top < <(tail -c $((1280 * 800 * 3)) "$XDG_RUNTIME_DIR/shot.bmp" | od -An -v -tx1 -w3 |
    awk '$0 == " 8f 5f 2f" { i = NR - 1; x = i % 1280; y = 799 - int(i / 1280);
                             if (!n++ || x < l) l = x; if (n == 1 || y < t) t = y }
         END { print l, t }')
at() { echo $((left + $1)) $((top + $2)); }
drag() { xdotool mousemove $(at "$1" "$2") mousedown 1 mousemove $(at $(( ($1 + $3) / 2 )) $(( ($2 + $4) / 2 ))) \
    mousemove $(at "$3" "$4") mouseup 1; sleep 0.3; }
xdotool mousemove $(at 600 40) click 1                     # the picture takes the focus
xdotool key m; drag 150 127 374 141                         # the token, redacted
xdotool key a; drag 500 250 380 142                         # an arrow to it
xdotool key n                                               # steps: the account, then Sign in
xdotool mousemove $(at 36 120) click 1 mousemove $(at 36 188) click 1
xdotool key t; xdotool mousemove $(at 420 256) click 1; sleep 0.5
xdotool type --delay 150 '先核对账号，令牌已打码'; xdotool key Return
xdotool key Escape; sleep 1
shoot --window --output res/readme/editor.png

# The same window's text read (图像处理 → 识别文字), its words outlined on the picture.
xdotool key alt+i; sleep 0.5; xdotool key o
xdotool search --sync --name '^识别文字$' windowmove --sync 700 400
sleep 8
shoot --desktop --output res/readme/ocr.png

# 视图 → 选项, on its page of what happens after a capture.
xdotool key Escape; sleep 0.5
xdotool search --sync --name ' - Ondrava$' windowactivate --sync
xdotool key alt+v; sleep 0.5; xdotool key o
xdotool search --sync --name '^选项$' windowactivate --sync windowmove --sync 200 120
xdotool key ctrl+Tab; sleep 0.5
shoot --window --output res/readme/options.png
xdotool key Escape
ls -l res/readme

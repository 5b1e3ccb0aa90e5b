#!/usr/bin/env bash
# A desktop capture to a PNG file on Wayland, whole process: `ondrava --desktop` (through sway's
# screen copy, as on every wlroots compositor) beside `grim` alone, in one hyperfine run, on a
# headless sway of 1920 x 1080 showing a photo-like background; then the two pictures' pixels
# compared, and Ondrava's time as a ratio to grim's beside the target (<= 1.0x).
# Usage: wayland.sh BUILD_DIR   (from the project's root; runs the session by itself)
set -euo pipefail
if [ -z "${SWAYSOCK:-}" ]; then
    exec "$(dirname "$0")/../tests/wayland/on_wayland.sh" sway "$1" "$(realpath "$0")"
fi
out=$XDG_RUNTIME_DIR/bench
mkdir -p "$out"
cd "$out"
convert -size 1920x1080 -seed 7 plasma:fractal background.png
swaymsg output HEADLESS-1 bg "$out/background.png" center >/dev/null
sleep 1
hyperfine --warmup 3 --runs 20 --export-csv times.csv \
    -n ondrava "$ONDRAVA_BIN --desktop --output $out/ondrava.png" \
    -n grim "grim $out/grim.png"
differing=$(compare -metric AE ondrava.png grim.png null: 2>&1 || true)
awk -F, -v differing="$differing" '
    $1 == "ondrava" { ours = $2 }
    $1 == "grim" { grim = $2 }
    END {
        ratio = ours / grim
        printf "ondrava / grim: %.2fx (target <= 1.0x: %s); pixels differing from grim'"'"'s picture: %s\n",
               ratio, ratio <= 1.0 ? "met" : "NOT MET", differing
    }' times.csv

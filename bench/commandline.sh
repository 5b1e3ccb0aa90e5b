#!/usr/bin/env bash
# A capture to a file from the command line, whole process, on the private 1920 x 1080 X server
# that scripts/bench.sh provides: Ondrava beside scrot, maim, ImageMagick's import and Flameshot,
# in one hyperfine run. Usage: commandline.sh BUILD_DIR
set -euo pipefail
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cd "$out"
# Flameshot wants a session bus and a runtime directory of its own.
export XDG_RUNTIME_DIR=$out/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
exec dbus-run-session -- hyperfine --warmup 3 --runs 20 --export-markdown "$out/table.md" \
    -n ondrava "$build/ondrava --desktop --output $out/ondrava.png" \
    -n scrot "scrot -o $out/scrot.png" \
    -n maim "maim $out/maim.png" \
    -n import "/usr/bin/import -window root $out/import.png" \
    -n flameshot "flameshot full -p $out/flameshot.png"

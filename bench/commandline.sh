#!/usr/bin/env bash
# A capture to a file from the command line, whole process: Ondrava beside scrot, maim,
# ImageMagick's import and Flameshot, on screens that look like desktops. For each size (1920 x
# 1080 and 3840 x 2160) a private X server shows each picture the benchmark makes (root_picture:
# a UI-like one — panels, buttons, anti-aliased text — and a photo-like one), and each series runs
# in one hyperfine run with no session bus (as in a bare X session) and, for Ondrava, scrot and
# Flameshot, with one. Each series ends with the files' sizes, and Ondrava's time and size as
# ratios to scrot's beside the targets (<= 0.5x its time, <= 1.1x its size).
# Usage: commandline.sh BUILD_DIR   (from the project's root)
set -euo pipefail
build=$(realpath "$1")
source "$(dirname "$0")/../scripts/display.sh"
out=$(mktemp -d)
export XDG_RUNTIME_DIR=$out/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
trap 'stop_private_display 2>/dev/null || true; rm -rf "$out"' EXIT
# The session bus of the series that have one activates nothing: a desktop's notification
# service that cannot start here (KDE's, without its session) keeps Flameshot waiting 25 s a run.
sed '/<standard_session_servicedirs/d' /usr/share/dbus-1/session.conf > "$out/bus.conf"

# Prints a series from hyperfine's CSV: each tool's mean time and file size, then Ondrava's ratios.
report() { # NAME
    echo "$1:"
    awk -F, -v out="$out" 'NR > 1 {
            name[NR] = $1; mean[NR] = $2 * 1000; sd[NR] = $3 * 1000
            cmd = "stat -c %s " out "/" $1 ".png 2>/dev/null || echo 0"; cmd | getline bytes[NR]; close(cmd)
            if ($1 == "ondrava") o = NR; if ($1 == "scrot") s = NR
        }
        END {
            for (i = 2; i <= NR; ++i) printf "  %-10s %7.1f ms ± %5.1f   %9d bytes\n", name[i], mean[i], sd[i], bytes[i]
            t = mean[o] / mean[s]; z = bytes[s] ? bytes[o] / bytes[s] : 99
            printf "  ondrava / scrot: time %.2fx (target <= 0.50x) %s, size %.2fx (target <= 1.10x) %s\n",
                   t, t <= 0.5 ? "met" : "NOT MET", z, z <= 1.1 ? "met" : "NOT MET"
        }' "$out/$1.csv"
}

for size in 1920x1080 3840x2160; do
    start_private_display "${size}x24"
    for picture in ui photo; do
        "$build/bench/root_picture" "$picture"
        cd "$out"
        # No session bus: nothing to hand the capture to, nothing to ask.
        name=$size-$picture-without-bus
        # Each run writes its file anew (Flameshot would not replace one): one --prepare for each
        # command, in their order.
        env -u DBUS_SESSION_BUS_ADDRESS hyperfine -N --warmup 3 --runs 15 \
            --prepare "rm -f $out/ondrava.png" --prepare "rm -f $out/scrot.png" \
            --prepare "rm -f $out/maim.png" --prepare "rm -f $out/import.png" \
            --export-csv "$out/$name.csv" \
            -n ondrava "$build/ondrava --desktop --output $out/ondrava.png" \
            -n scrot "scrot -o $out/scrot.png" \
            -n maim "maim $out/maim.png" \
            -n import "/usr/bin/import -window root $out/import.png" >/dev/null
        report "$name"
        # A session bus (Flameshot needs one): Ondrava asks it whether an Ondrava runs.
        name=$size-$picture-with-bus
        dbus-run-session --config-file "$out/bus.conf" -- hyperfine -N --warmup 3 --runs 15 \
            --prepare "rm -f $out/ondrava.png" --prepare "rm -f $out/scrot.png" \
            --prepare "rm -f $out/flameshot.png" --export-csv "$out/$name.csv" \
            -n ondrava "$build/ondrava --desktop --output $out/ondrava.png" \
            -n scrot "scrot -o $out/scrot.png" \
            -n flameshot "flameshot full -p $out/flameshot.png" >/dev/null
        report "$name"
        cd - >/dev/null
    done
    stop_private_display
done

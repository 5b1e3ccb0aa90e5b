#!/usr/bin/env bash
# Run by on_wayland.sh inside its session: the compositor ends under a resident Ondrava holding
# an unsaved capture (a logout, a compositor's crash). The resident keeps the picture as a stop
# signal has it kept, says why it ends, ends with status 1, and nothing crashes on the way out
# (the sanitizers would say so).
set -uo pipefail
state=$(mktemp -d)
export XDG_STATE_HOME=$state
"$ONDRAVA_BIN" 2>resident.log &
resident=$!
for _ in $(seq 300); do
    busctl --user status org.ondrava.Ondrava >/dev/null 2>&1 && break
    sleep 0.1
done
fail() {
    echo "FAIL: $*" >&2
    cat resident.log >&2
    kill "$resident" 2>/dev/null
    exit 1
}
"$ONDRAVA_BIN" --desktop || fail "the capture handed to the resident did not succeed"
kill "$ONDRAVA_COMPOSITOR_PID"
for _ in $(seq 300); do
    kill -0 "$resident" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$resident" 2>/dev/null && fail "the resident runs on without its compositor"
wait "$resident"
status=$?
[ "$status" -eq 1 ] || fail "exit status $status, not 1"
grep -q "Sanitizer\|runtime error" resident.log && fail "a sanitizer spoke"
grep -q "ondrava: the display went away" resident.log || fail "no word of the display"
kept=$(ls "$state"/ondrava/unsaved-*.png 2>/dev/null)
[ "$(echo "$kept" | grep -c .)" -eq 1 ] || fail "not one picture kept: '$kept'"
grep -qF "ondrava: the unsaved picture was kept in $kept" resident.log || fail "not said where"
# The desktop's picture, 1920 x 1080 (bytes 16-23 of a PNG: its width and height).
[ "$(od -An -tx1 -j16 -N8 "$kept" | tr -d ' \n')" = 0000078000000438 ] ||
    fail "the kept file is no 1920 x 1080 picture"
echo "PASS: the picture kept in $kept, exit status 1"

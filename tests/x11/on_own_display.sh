#!/usr/bin/env bash
# Runs a test on an X server of its own: on_own_display.sh WxHxDEPTH test [arguments]
set -euo pipefail
source "$(dirname "$0")/../../scripts/display.sh"
# A runtime folder of its own: the lock a running program holds there tells commands that it
# runs, and those of the tests on the shared display must not hear of this one.
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
trap 'stop_private_display; rm -rf "$XDG_RUNTIME_DIR"' EXIT
start_private_display "$1"
# And a session bus of its own: a program started here must not answer the shared display's tests.
start_private_bus
shift
"$@"

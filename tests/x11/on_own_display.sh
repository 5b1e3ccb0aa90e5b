#!/usr/bin/env bash
# Runs a test on an X server of its own: on_own_display.sh WxHxDEPTH test [arguments]
set -euo pipefail
source "$(dirname "$0")/../../scripts/display.sh"
trap stop_private_display EXIT
start_private_display "$1"
# And a session bus of its own: a program started here must not answer the shared display's tests.
start_private_bus
shift
"$@"

#!/usr/bin/env bash
# Installs what is missing, builds with clang, AddressSanitizer + UndefinedBehaviorSanitizer and
# runs the whole test suite: unit tests offscreen, X11 tests on a private Xvfb + openbox, Wayland
# tests on a headless sway and a headless KDE Plasma (KWin) of their own
# (tests/wayland/on_wayland.sh), and a minute of fuzzing the
# open path; then the Debian package, built and installed into a fresh Debian root.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --tests
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DONDRAVA_SANITIZE=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build build-asan

source scripts/display.sh
# Qt wants a runtime directory of the user's own.
export XDG_RUNTIME_DIR=$(mktemp -d)
# A desktop portal started on the private bus may mount its document store there.
trap 'stop_private_display; fusermount3 -uz "$XDG_RUNTIME_DIR/doc" 2>/dev/null || true; rm -rf "$XDG_RUNTIME_DIR" || true' EXIT
trap 'exit 130' INT TERM
start_private_display 1920x1080x24
start_private_bus

# The fresh root the package is installed into is downloaded while the tests run.
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
fresh_root=$(mktemp -u /var/tmp/ondrava-root.XXXXXX)
$sudo tests/install/check_package.sh prepare "$fresh_root" &
preparing=$!
trap 'kill $preparing 2>/dev/null || true; stop_private_display; fusermount3 -uz "$XDG_RUNTIME_DIR/doc" 2>/dev/null || true; rm -rf "$XDG_RUNTIME_DIR" || true; $sudo rm -rf --one-file-system "$fresh_root" "$fresh_root.log"' EXIT

export ASAN_OPTIONS=detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-asan --output-on-failure -j2

scripts/package.sh
wait $preparing
$sudo tests/install/check_package.sh check "$fresh_root" dist/ondrava_*_"$(dpkg --print-architecture)".deb

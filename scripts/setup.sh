#!/usr/bin/env bash
# Installs every Debian package that building, running, testing and benchmarking need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins libgl-dev
  qt6-translations-l10n libgif-dev libimagequant-dev zlib1g-dev libpng-dev
  libxcb1-dev libxcb-res0-dev libxcb-shm0-dev libxcb-xfixes0-dev libxcb-xkb-dev libxcb-keysyms1-dev libxcb-randr0-dev
  libgstreamer1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-x
  libtesseract-dev tesseract-ocr-chi-sim tesseract-ocr-eng
  fonts-noto-cjk librsvg2-bin desktop-file-utils appstream groff-base
  xvfb xserver-xorg-core xserver-xorg-video-dummy openbox xdotool xclip x11-utils x11-xserver-utils poppler-utils procps dbus trayer
  qt6-wayland libwayland-dev sway swaybg pipewire xdg-desktop-portal xdg-desktop-portal-wlr xdg-desktop-portal-gtk grim wtype wl-clipboard
  libbenchmark-dev hyperfine
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null

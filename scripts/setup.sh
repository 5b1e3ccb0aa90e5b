#!/usr/bin/env bash
# Installs the Debian packages Ondrava needs: by default what building and running it take;
# with --tests also what the test suite adds (clang and its sanitizers, the private X and Wayland
# sessions with their portals, the tools the tests drive them with); with --bench besides what
# only the benchmarks compare against (other PNG encoders, ImageMagick, the other screen-capture
# tools); with --package what building the Debian package takes.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  # building
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev libgl-dev
  libgif-dev libimagequant-dev zlib1g-dev libdeflate-dev libpng-dev libwayland-dev libwayland-bin wayland-protocols libxkbcommon-dev
  libxcb1-dev libxcb-res0-dev libxcb-shm0-dev libxcb-xfixes0-dev libxcb-xkb-dev libxcb-keysyms1-dev libxcb-randr0-dev libxcb-xtest0-dev
  libgstreamer1.0-dev libtesseract-dev librsvg2-bin
  # running: image formats, Chinese for Qt's dialogs and the interface, sound, text recognition,
  # Wayland, the session bus; and a private X server where no display is there
  qt6-image-formats-plugins qt6-translations-l10n fonts-noto-cjk qt6-wayland dbus
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-x
  tesseract-ocr-chi-sim tesseract-ocr-eng
  xvfb openbox x11-utils
)
if [ "${1:-}" = "--tests" ] || [ "${1:-}" = "--bench" ]; then
  packages+=(
    clang libclang-rt-14-dev
    desktop-file-utils appstream groff-base
    xserver-xorg-core xserver-xorg-video-dummy xdotool xclip xterm x11-xserver-utils poppler-utils procps trayer libcap-dev
    sway swaybg pipewire xdg-desktop-portal xdg-desktop-portal-wlr xdg-desktop-portal-gtk grim wtype wl-clipboard
    # KDE Plasma's compositor with its portal (whose dialogs need the QML modules and Qt 5's
    # Wayland platform) and its global shortcuts
    kwin-wayland plasma-workspace xdg-desktop-portal-kde qtwayland5
    qml-module-qtquick-layouts qml-module-qtquick-controls2 qml-module-org-kde-kirigami2
    # GNOME Shell with its portal, its own screenshots for reference pictures, and a window of
    # another program with the shadow and rounded corners of GNOME's theme
    gnome-shell mutter xdg-desktop-portal-gnome gnome-screenshot libglib2.0-bin zenity
    # a Chinese desktop's locale and the user's folders in its language
    locales xdg-user-dirs
    libbenchmark-dev hyperfine
    # a file system whose reads never return, as a hung network mount
    libfuse3-dev fuse3
    # a fresh Debian root to install the package into
    debootstrap
  )
fi
if [ "${1:-}" = "--bench" ]; then
  packages+=(libspng-dev optipng imagemagick scrot maim flameshot)
fi

if [ "${1:-}" = "--package" ]; then
  packages+=(dpkg-dev lintian)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
fi
# The tests run a GNOME session in Chinese.
if [ "${1:-}" = "--tests" ] || [ "${1:-}" = "--bench" ]; then
  if ! locale -a | grep -qx 'zh_CN.utf8'; then
    $sudo sed -i 's/^# *\(zh_CN.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -qx 'zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
    $sudo locale-gen
  fi
fi

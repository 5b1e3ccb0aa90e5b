#!/usr/bin/env bash
# Builds dist/ondrava_VERSION_amd64.deb from this checkout: a release build installed under /usr
# into a staging root, the Debian files a binary package carries (copyright, changelog, manual
# pages compressed), Depends computed from the binaries by dpkg-shlibdeps plus what the program
# loads while it runs (Tesseract and GStreamer are opened on first use, the fonts and Qt's plugins
# are files), then lintian's verdict. Installs what it needs, as the other scripts do.
# Usage: scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --package
build=build-package
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_INSTALL_DOCDIR=share/doc/ondrava -DONDRAVA_TESTS=OFF >/dev/null
cmake --build "$build"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
root=$stage/root
DESTDIR=$root cmake --install "$build" --strip >/dev/null
doc=$root/usr/share/doc/ondrava
# Debian's place for the licence is the copyright file, which names it.
rm "$doc/COPYING"
cat > "$doc/copyright" <<EOF
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Ondrava

Files: *
Copyright: 2026 The Ondrava developers
License: GPL-3.0-or-later
 On Debian systems the full text of the GNU General Public License version 3 is in
 /usr/share/common-licenses/GPL-3.
EOF
# The release's date is its last commit's, so that the same checkout gives the same package.
date=$(git log -1 --format=%cD 2>/dev/null || date -R)
printf 'ondrava (%s) unstable; urgency=medium\n\n  * Release %s.\n\n -- The Ondrava developers <dev@ondrava.invalid>  %s\n' \
    "$version" "$version" "$date" | gzip -9n > "$doc/changelog.gz"
gzip -9n "$root"/usr/share/man/man1/*.1

# dpkg-shlibdeps reads the package's name from a source control file.
mkdir -p "$stage/debian"
printf 'Source: ondrava\n\nPackage: ondrava\nArchitecture: any\n' > "$stage/debian/control"
shlibs=$(cd "$stage" && dpkg-shlibdeps -O -e root/usr/bin/ondrava -e root/usr/bin/ondrava-clipboard \
    2>/dev/null | sed -n 's/^shlibs:Depends=//p')
[ -n "$shlibs" ] || { echo "package.sh: dpkg-shlibdeps found no libraries" >&2; exit 1; }
# Opened while running, not linked: text recognition and its languages, playback and sound, the
# Chinese font of the interface, Qt's image formats, its Wayland platform and its translations,
# and the session bus.
runtime="libtesseract5, tesseract-ocr-chi-sim, tesseract-ocr-eng, libgstreamer1.0-0,"
runtime+=" gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, fonts-noto-cjk,"
runtime+=" qt6-image-formats-plugins, qt6-wayland, qt6-translations-l10n, dbus"

mkdir -p "$root/DEBIAN"
cat > "$root/DEBIAN/control" <<EOF
Package: ondrava
Version: $version
Architecture: $arch
Maintainer: The Ondrava developers <dev@ondrava.invalid>
Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)
Depends: $shlibs, $runtime
Section: graphics
Priority: optional
Description: screen capture with global hotkeys and a small image editor
 Ondrava stays in the background and holds global hotkeys: a region of
 the frozen screen, the foreground window with its frame, or the whole
 desktop. Each capture can be marked up, rotated, flipped and resized,
 copied to the clipboard, pinned on the screen, read as text, saved as
 BMP, JPEG, GIF, PNG or TIFF, and printed.
EOF
# The menu and icon caches that "Open with" and the icon theme read are refreshed by Debian's
# triggers on the folders the package fills; nothing else runs at install time.
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$root/DEBIAN/md5sums"

mkdir -p dist
deb=dist/ondrava_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "package.sh: built $deb"
# lintian's errors fail the build; its warnings are printed.
lintian --fail-on error --tag-display-limit 0 "$deb"

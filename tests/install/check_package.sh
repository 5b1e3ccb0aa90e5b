#!/usr/bin/env bash
# Installs the Debian package into a fresh minimal Debian 12 root, as a user's apt-get would on a
# new machine, and checks it: the program answers --version from /usr/bin, its launcher and
# AppStream description pass their validators, every file is under /usr, and apt-get remove
# leaves no file of it behind. The root is made by debootstrap from the archive this machine's
# apt reads; packages this machine already downloaded are reused. Needs root.
# Making the root takes minutes of downloading, so it is a step of its own that can run beside
# other work: `prepare ROOT` makes it, `check ROOT DEB` installs the package into it, checks, and
# removes the root.
# Usage: check_package.sh prepare ROOT | check_package.sh check ROOT DEB
set -euo pipefail
fail() { echo "check_package: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "needs root (debootstrap and chroot)"
step=$1
root=$(realpath -m "$2")

# The first Debian archive apt is set up with, in either source format.
mirror=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | grep -v security | head -1)
[ -n "$mirror" ] || mirror=$(awk '$1 == "deb" && $0 !~ /security/ { print $2; exit }' /etc/apt/sources.list 2>/dev/null)
[ -n "$mirror" ] || fail "no Debian archive in apt's sources"

if [ "$step" = prepare ]; then
    mkdir -p "$root"
    setsid debootstrap --variant=minbase --cache-dir=/var/cache/apt/archives bookworm "$root" "$mirror" \
        > "$root.log" 2>&1 &
    # Whoever started the step may stop it (a test run that failed): debootstrap stops with it.
    trap 'kill -- -$! 2>/dev/null; exit 143' INT TERM
    wait $! || { tail -20 "$root.log" >&2; fail "debootstrap failed"; }
    exit 0
fi
[ "$step" = check ] && [ -x "$root/usr/bin/apt-get" ] || fail "usage: check_package.sh prepare ROOT | check ROOT DEB"
deb=$(realpath "$3")
work=$(mktemp -d /var/tmp/ondrava-package.XXXXXX)
cleanup() {
    for m in var/cache/apt/archives proc dev; do
        mountpoint -q "$root/$m" 2>/dev/null && umount -l "$root/$m"
    done
    rm -rf --one-file-system "$work" "$root" "$root.log"
}
trap cleanup EXIT

dpkg-deb --contents "$deb" | awk '{ print $6 }' | grep -v -e '^\./$' -e '^\./usr/' \
    && fail "files outside /usr"

mount --bind /dev "$root/dev"
mount -t proc proc "$root/proc"
mount --bind /var/cache/apt/archives "$root/var/cache/apt/archives"
cp "$deb" "$root/tmp/"
in_root() { chroot "$root" env DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 "$@"; }

in_root find / -xdev -path /proc -prune -o -print | sort > "$work/before"
in_root apt-get install -y -q --no-install-recommends "/tmp/$(basename "$deb")" </dev/null \
    > "$work/install.log" 2>&1 || { tail -30 "$work/install.log" >&2; fail "apt-get install failed"; }

version=$(dpkg-deb -f "$deb" Version)
answer=$(in_root /usr/bin/ondrava --version)
[ "$answer" = "ondrava $version" ] || fail "--version answered '$answer', not 'ondrava $version'"
in_root /usr/bin/ondrava-clipboard --help >/dev/null 2>&1 || [ $? -ne 127 ] || fail "ondrava-clipboard does not start"
id=org.ondrava.Ondrava
desktop-file-validate "$root/usr/share/applications/$id.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" >/dev/null
in_root dpkg -L ondrava | sort > "$work/files"

in_root apt-get remove -y -q ondrava </dev/null > "$work/remove.log" 2>&1 \
    || { tail -30 "$work/remove.log" >&2; fail "apt-get remove failed"; }
left=$(while read -r f; do [ -f "$root$f" ] && echo "$f"; done < "$work/files" || true)
[ -z "$left" ] || fail "left after apt-get remove: $left"
in_root find / -xdev -path /proc -prune -o -iname '*ondrava*' -print | grep -v '^/tmp/' \
    && fail "files named after the program left after apt-get remove"
echo "check_package: $(basename "$deb") installs into a fresh Debian 12, answers --version, and is removed whole"

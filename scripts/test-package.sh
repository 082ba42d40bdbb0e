#!/bin/sh
# Checks the Debian package as an operator's desk gets it: builds it
# (scripts/package.sh, lintian included), installs it with apt into a freshly
# made Debian 12 root (debootstrap, chroot), checks that every library of the
# viewer resolves, that the group tracora may write /opt/tracora, that the
# viewer started with the launch token under a virtual display shows its first
# window, and that removing keeps the operators' files and purging removes them.
# Run as root. Where the machine cannot make or enter such a root, it says so
# and skips that part. The pristine root is kept in build/debroot/base (and the
# downloaded packages in build/debroot/archives), so later runs are quick.
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
TOKEN=Quarzit_Bemmelsk

scripts/package.sh
VERSION=$(dpkg-parsechangelog -l debian/changelog -S Version)
DEB="$ROOT/build/deb/tracora_${VERSION}_$(dpkg --print-architecture).deb"

skip() {
  echo "SKIPPED: the install into a fresh Debian 12 root: $*"
  exit 0
}
[ "$(id -u)" -eq 0 ] || skip "needs root"
command -v debootstrap >/dev/null || skip "debootstrap is not installed"

WORK="$ROOT/build/debroot"
BASE="$WORK/base"
TARGET="$WORK/target"
ARCHIVES="$WORK/archives"
mkdir -p "$WORK" "$ARCHIVES/partial"

if [ ! -x "$BASE/usr/bin/apt-get" ]; then
  rm -rf "$BASE.tmp"
  echo "debootstrap: a minimal Debian 12 root (once; kept in $BASE)"
  debootstrap --variant=minbase bookworm "$BASE.tmp" http://deb.debian.org/debian \
    >"$WORK/debootstrap.log" 2>&1 || {
    tail -5 "$WORK/debootstrap.log"
    skip "debootstrap failed on this machine (see $WORK/debootstrap.log)"
  }
  mv "$BASE.tmp" "$BASE"
fi

XVFB=""
VIEWER=""
cleanup() {
  [ -n "$VIEWER" ] && kill "$VIEWER" 2>/dev/null || true
  [ -n "$XVFB" ] && kill "$XVFB" 2>/dev/null || true
  for m in tmp/.X11-unix var/cache/apt/archives dev proc; do
    mountpoint -q "$TARGET/$m" 2>/dev/null && umount -l "$TARGET/$m" || true
  done
}
trap cleanup EXIT INT TERM

rm -rf "$TARGET"
cp -a "$BASE" "$TARGET"
mount -t proc proc "$TARGET/proc" || skip "cannot mount /proc in the root"
mount --bind /dev "$TARGET/dev"
mount --bind "$ARCHIVES" "$TARGET/var/cache/apt/archives"

# As a machine installed from Debian's installer has them.
printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' >"$TARGET/etc/hosts"
cat >"$TARGET/etc/apt/sources.list" <<SOURCES
deb http://deb.debian.org/debian bookworm main
deb http://deb.debian.org/debian bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
SOURCES
echo 'Binary::apt::APT::Keep-Downloaded-Packages "true";' >"$TARGET/etc/apt/apt.conf.d/10keep"
cp "$DEB" "$TARGET/tmp/"

in_root() { chroot "$TARGET" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

in_root apt-get update -q >"$WORK/apt.log" 2>&1 || { tail -5 "$WORK/apt.log"; exit 1; }
# Without the recommended packages: what the package depends on must be enough.
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
  "./tmp/$(basename "$DEB")" >>"$WORK/apt.log" 2>&1 || {
  tail -20 "$WORK/apt.log"
  echo "FAILED: apt install of the package in the fresh root (see $WORK/apt.log)" >&2
  exit 1
}
echo "installed into a fresh Debian 12 root: $(in_root dpkg-query -W -f='${Package} ${Version} ${Status}' tracora)"

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# Every library of both programs and of the Qt plugins the viewer loads.
for f in /opt/tracora/tracora /opt/tracora/tracora-logwriter \
  /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqxcb.so \
  /usr/lib/x86_64-linux-gnu/qt6/plugins/printsupport/libcupsprintersupport.so; do
  missing=$(in_root ldd "$f" | grep "not found" || true)
  [ -z "$missing" ] || fail "ldd $f: $missing"
done
echo "ldd: every library resolved"
for f in /usr/share/qt6/translations/qtbase_pt_BR.qm /usr/lib/x86_64-linux-gnu/libfbclient.so.2 \
  /usr/lib/x86_64-linux-gnu/firebird/3.0/plugins/libEngine12.so; do
  [ -e "$TARGET$f" ] || fail "$f is not installed"
done
in_root fc-match Arial | grep -q Liberation || fail "Arial is not mapped to Liberation"
in_root dpkg -L fonts-wine | grep -qi tahoma || fail "the window faces (fonts-wine) are missing"

# The directory: root:tracora, group-writable, set-group-id; an operator writes there.
perms=$(in_root stat -c '%U:%G %a' /opt/tracora)
[ "$perms" = "root:tracora 2775" ] || fail "/opt/tracora is $perms"
in_root useradd -m -G tracora operador
OPERATOR=$(in_root id -u operador)
as_operator() {
  chroot --userspec="$OPERATOR:$OPERATOR" --groups="$(in_root getent group tracora | cut -d: -f3)" \
    "$TARGET" env -i PATH=/usr/bin:/bin HOME=/home/operador LANG=C.UTF-8 "$@"
}
as_operator sh -c 'echo > /opt/tracora/XOVA.INI && echo > /opt/tracora/Log.xml' ||
  fail "an operator in the group tracora cannot write /opt/tracora"
group=$(in_root stat -c '%G' /opt/tracora/Log.xml)
[ "$group" = tracora ] || fail "a file an operator writes there belongs to $group"
echo "/opt/tracora: $perms, writable by the group's operators"

# The viewer, as an operator, on a virtual display of the host: without
# system.ini it shows the connection dialog first.
DISPLAY_NUMBER=93
while [ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ]; do DISPLAY_NUMBER=$((DISPLAY_NUMBER + 1)); done
Xvfb ":$DISPLAY_NUMBER" -screen 0 1280x800x24 -nolisten tcp -ac >/dev/null 2>&1 &
XVFB=$!
for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ] && break; sleep 0.2; done
mkdir -p "$TARGET/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$TARGET/tmp/.X11-unix"
as_operator env DISPLAY=":$DISPLAY_NUMBER" sh -c "cd /home/operador && exec /opt/tracora/tracora $TOKEN" \
  >"$WORK/viewer.log" 2>&1 &
VIEWER=$!
window=""
for _ in $(seq 1 60); do
  window=$(DISPLAY=":$DISPLAY_NUMBER" xwininfo -root -tree 2>/dev/null | grep '"Configuração de Conexão"' || true)
  [ -n "$window" ] && break
  kill -0 "$VIEWER" 2>/dev/null || break
  sleep 1
done
[ -n "$window" ] || { cat "$WORK/viewer.log"; fail "the viewer did not show the connection dialog"; }
echo "viewer started with the launch token: $(echo "$window" | sed 's/^ *//')"
kill "$VIEWER" 2>/dev/null || true
wait "$VIEWER" 2>/dev/null || true
VIEWER=""
umount -l "$TARGET/tmp/.X11-unix"

# Removing keeps the operators' files; purging removes them.
as_operator sh -c 'echo "[SYSTEM]" > /opt/tracora/system.ini'
in_root env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q tracora >>"$WORK/apt.log" 2>&1
for f in system.ini XOVA.INI Log.xml; do
  [ -f "$TARGET/opt/tracora/$f" ] || fail "removing the package deleted $f"
done
[ ! -e "$TARGET/opt/tracora/tracora" ] || fail "removing the package left the viewer"
in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q tracora >>"$WORK/apt.log" 2>&1
[ ! -e "$TARGET/opt/tracora" ] || fail "purging left $(ls -A "$TARGET/opt/tracora")"
echo "remove kept system.ini, XOVA.INI and Log.xml; purge removed them"
echo "PASSED: the package installs and runs in a fresh Debian 12 root"

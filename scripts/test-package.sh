#!/bin/sh
# Checks the Debian package as an operator's desk gets it: builds it
# (scripts/package.sh, lintian included) and installs it with apt alone into a
# freshly made Debian 12 root (debootstrap, chroot). There, as ordinary
# operators of the group tracora, through the real windows on a virtual
# display (typed with xdotool): first use with a blank server (the local
# engine) and then with a Firebird server installed in the root and reached by
# name over TCP; each time the dialog's test, save and close, the main window
# on a provisioned log, a second operator on the same log, and a search that
# finds an entry the log writer wrote. Then an upgrade, a removal and a purge,
# which keep the office's data.
# Run as root. Where the machine cannot make or enter such a root, it says so
# and skips that part. The pristine root is kept in build/debroot/base (and the
# downloaded packages in build/debroot/archives), so later runs are quick.
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
TOKEN=Quarzit_Bemmelsk
ENGINE=/var/lib/tracora/engine
SERVER_PORT=3055

scripts/package.sh
VERSION=$(dpkg-parsechangelog -l debian/changelog -S Version)
DEB="$ROOT/build/deb/tracora_${VERSION}_$(dpkg --print-architecture).deb"

skip() {
  echo "SKIPPED: the install into a fresh Debian 12 root: $*"
  exit 0
}
[ "$(id -u)" -eq 0 ] || skip "needs root"
command -v debootstrap >/dev/null || skip "debootstrap is not installed"
command -v xdotool >/dev/null || { echo "FAILED: xdotool is not installed (scripts/setup-packages.sh)" >&2; exit 1; }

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
# Signals every process whose root is the fresh root (viewers, the server),
# or only those running the program given.
signal_root() {
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/root" 2>/dev/null)" = "$TARGET" ] || continue
    [ -z "${2:-}" ] || [ "$(readlink "$p/exe" 2>/dev/null)" = "$TARGET$2" ] || continue
    kill "-$1" "${p#/proc/}" 2>/dev/null || true
  done
}
stop_root_processes() {
  signal_root KILL
  sleep 0.5
}
cleanup() {
  stop_root_processes
  if [ -n "$XVFB" ]; then
    kill "$XVFB" 2>/dev/null || true
    wait "$XVFB" 2>/dev/null || true
  fi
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

# As a machine installed from Debian's installer has them; the office's
# Firebird server has a name of its own.
printf '127.0.0.1\tlocalhost\n127.0.0.1\tservidor-log\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' \
  >"$TARGET/etc/hosts"
cat >"$TARGET/etc/apt/sources.list" <<SOURCES
deb http://deb.debian.org/debian bookworm main
deb http://deb.debian.org/debian bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
SOURCES
echo 'Binary::apt::APT::Keep-Downloaded-Packages "true";' >"$TARGET/etc/apt/apt.conf.d/10keep"
# No service starts by itself in the root: the host's may use the same ports.
printf '#!/bin/sh\nexit 101\n' >"$TARGET/usr/sbin/policy-rc.d"
chmod 755 "$TARGET/usr/sbin/policy-rc.d"
cp "$DEB" "$TARGET/tmp/"

in_root() { chroot "$TARGET" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
apt_in_root() {
  in_root env DEBIAN_FRONTEND=noninteractive apt-get -y -q --no-install-recommends "$@" \
    >>"$WORK/apt.log" 2>&1 || {
    tail -20 "$WORK/apt.log"
    fail "apt-get $* in the fresh root (see $WORK/apt.log)"
  }
}
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

: >"$WORK/apt.log"
in_root apt-get update -q >>"$WORK/apt.log" 2>&1 || { tail -5 "$WORK/apt.log"; exit 1; }
# Without the recommended packages: what the package depends on must be enough.
apt_in_root install "./tmp/$(basename "$DEB")"
echo "installed into a fresh Debian 12 root: $(in_root dpkg-query -W -f='${Package} ${Version} ${Status}' tracora)"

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
# The package installs no Firebird server and touches none of its files.
[ ! -e "$TARGET/var/lib/firebird/3.0/system/security3.fdb" ] ||
  fail "installing the package made the server's security database"

# The directory: root:tracora, group-writable, set-group-id; an operator writes there.
perms=$(in_root stat -c '%U:%G %a' /opt/tracora)
[ "$perms" = "root:tracora 2775" ] || fail "/opt/tracora is $perms"
engine_perms=$(in_root stat -c '%U:%G %a' "$ENGINE")
[ "$engine_perms" = "root:tracora 2770" ] || fail "$ENGINE is $engine_perms"
# Two operators, with the umask an ordinary login gives.
in_root useradd -m -G tracora operador
in_root useradd -m -G tracora operadora
GROUP_ID=$(in_root getent group tracora | cut -d: -f3)
as_user() {
  user=$1
  shift
  uid=$(in_root id -u "$user")
  gid=$(in_root id -g "$user")
  chroot --userspec="$uid:$gid" --groups="$GROUP_ID" "$TARGET" env -i PATH=/usr/bin:/bin \
    HOME="/home/$user" LANG=C.UTF-8 DISPLAY="${DISPLAY_NUMBER:+:$DISPLAY_NUMBER}" \
    sh -c 'umask 022; cd "$HOME" && exec "$@"' sh "$@"
}
as_user operador sh -c 'echo > /opt/tracora/XOVA.INI && echo > /opt/tracora/Log.xml' ||
  fail "an operator in the group tracora cannot write /opt/tracora"
group=$(in_root stat -c '%G' /opt/tracora/Log.xml)
[ "$group" = tracora ] || fail "a file an operator writes there belongs to $group"
in_root rm -f /opt/tracora/XOVA.INI /opt/tracora/Log.xml
echo "/opt/tracora: $perms, writable by the group's operators; $ENGINE: $engine_perms"

# A virtual display of the host, seen from the root.
on_display() { DISPLAY=":$DISPLAY_NUMBER" "$@"; }
rm -f "$WORK"/viewer-*.log "$WORK/failure.png"
DISPLAY_NUMBER=93
while [ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ] || [ -e "/tmp/.X$DISPLAY_NUMBER-lock" ]; do
  DISPLAY_NUMBER=$((DISPLAY_NUMBER + 1))
done
Xvfb ":$DISPLAY_NUMBER" -screen 0 1280x800x24 -nolisten tcp -ac >"$WORK/xvfb.log" 2>&1 &
XVFB=$!
for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ] && break; sleep 0.2; done
on_display xdpyinfo >/dev/null 2>&1 || { cat "$WORK/xvfb.log"; fail "the virtual display :$DISPLAY_NUMBER did not start"; }
mkdir -p "$TARGET/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$TARGET/tmp/.X11-unix"

# The boxes the viewer shows an error in: the default error box, the system's
# own boxes and provisioning's error.
error_box() {
  on_display xdotool search --onlyvisible --name '^(Tracora|Atenção|Erro)$' 2>/dev/null | head -1
}
fail_with_screen() {
  on_display import -window root "$WORK/failure.png" 2>/dev/null || true
  for log in "$WORK"/viewer-*.log; do
    [ -s "$log" ] && { echo "--- $log"; cat "$log"; }
  done
  box=$(error_box)
  [ -z "$box" ] || echo "error box on screen: $(on_display xdotool getwindowname "$box")" >&2
  fail "$* (the screen: $WORK/failure.png)"
}
# The first visible window whose title matches, within the given seconds.
wait_window() {
  i=0
  while [ "$i" -lt $(($2 * 5)) ]; do
    w=$(on_display xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$w" ] && { echo "$w"; return 0; }
    [ -z "$(error_box)" ] || return 1
    sleep 0.2
    i=$((i + 1))
  done
  return 1
}
focus() {
  on_display xdotool mousemove --window "$1" 5 5 windowfocus --sync "$1"
  sleep 0.3
}
keys() { on_display xdotool key --delay 60 "$@"; }
type_text() { on_display xdotool type --delay 40 "$1"; }

# The viewer as the family's main module starts it, as one operator. Once in
# many runs it could not reach the virtual display that the host's own tools
# reached at the same moment: it is then started once more, and what the
# display and the root looked like is shown.
start_viewer() {
  (
    log="$WORK/viewer-$1-$2.log"
    as_user "$1" /opt/tracora/tracora "$TOKEN" >"$log" 2>&1 && exit 0
    grep -q 'could not connect to display' "$log" || exit 0
    {
      echo "$2: the viewer could not reach the display :$DISPLAY_NUMBER; starting it once more"
      ls -la "$TARGET/tmp/.X11-unix"
      cat "$WORK/xvfb.log"
    } >&2
    sleep 1
    as_user "$1" /opt/tracora/tracora "$TOKEN" >>"$log" 2>&1
  ) &
}

# First use: the dialog's test, then save, then close; the log is provisioned
# and the main window comes up on it, with no error box on the way.
first_use() {
  operator=$1 server=$2 directory=$3 case=$4
  start_viewer "$operator" "$case"
  dialog=$(wait_window '^Configuração de Conexão$' 60) ||
    fail_with_screen "$case: the viewer did not show the connection dialog"
  focus "$dialog"
  [ -z "$server" ] || type_text "$server"
  keys Tab
  type_text "$directory"
  keys alt+t
  # Saving is possible only after a successful test: press it until it takes.
  i=0
  until [ -f "$TARGET/opt/tracora/system.ini" ]; do
    [ -z "$(error_box)" ] || fail_with_screen "$case: the dialog's test failed"
    i=$((i + 1))
    [ "$i" -le 60 ] || fail_with_screen "$case: the settings could not be saved within 60 s"
    sleep 1
    focus "$dialog"
    keys alt+s
  done
  sleep 0.5
  keys alt+f
  main=$(wait_window 'Visualizador de Log - ' 120) ||
    fail_with_screen "$case: the main window did not come after first use"
  sleep 2
  [ -z "$(error_box)" ] || fail_with_screen "$case: an error box over the main window"
  echo "$case: first use as $operator: tested, saved, closed; main window up"
}

# Another operator starts the viewer on the same settings while the first one
# still has the log open.
second_operator() {
  operator=$1 case=$2
  start_viewer "$operator" "$case"
  main2=$(wait_window 'Visualizador de Log - ' 60) ||
    fail_with_screen "$case: the second operator's main window did not come"
  # Two main windows now.
  i=0
  while [ "$(on_display xdotool search --onlyvisible --name 'Visualizador de Log - ' | wc -l)" -lt 2 ]; do
    i=$((i + 1))
    [ "$i" -le 300 ] || fail_with_screen "$case: the second operator's main window did not come"
    [ -z "$(error_box)" ] || fail_with_screen "$case: the second operator got an error box"
    sleep 0.2
  done
  sleep 2
  [ -z "$(error_box)" ] || fail_with_screen "$case: the second operator got an error box"
  echo "$case: $operator opened the same log while the first operator has it open"
}

# A search by the entry's text in the newest main window, exported to Log.xml.
search_finds() {
  mark=$1 case=$2
  window=$(on_display xdotool search --onlyvisible --name 'Visualizador de Log - ' | tail -1)
  rm -f "$TARGET/opt/tracora/Log.xml"
  focus "$window"
  # The date field has the focus; the text filter is the eighth field.
  keys Tab Tab Tab Tab Tab Tab Tab
  type_text "$mark"
  keys alt+p
  sleep 2
  keys alt+e
  i=0
  until grep -q "$mark" "$TARGET/opt/tracora/Log.xml" 2>/dev/null; do
    i=$((i + 1))
    [ "$i" -le 60 ] || fail_with_screen "$case: the search did not find the log writer's entry"
    [ -z "$(error_box)" ] || fail_with_screen "$case: an error box during the search"
    sleep 0.5
  done
  echo "$case: the search found the entry the log writer wrote ($mark), exported to Log.xml"
}

# The engine's own tools are pointed at the package's root by hand.
LOCAL_ENGINE="FIREBIRD=$ENGINE FIREBIRD_LOCK=$ENGINE/lock"

# The provisioned log: its nine actions, owned by the log's account.
check_log() {
  database=$1 case=$2 user=$3
  out=$(as_user "$user" env $LOCAL_ENGINE isql-fb -q -user SYSDBA -password pelicanos "$database" <<SQL
SET HEADING OFF;
SELECT 'acoes=' || COUNT(*) FROM ACAO;
SELECT 'dono=' || TRIM(MON\$OWNER) FROM MON\$DATABASE;
SQL
  ) || fail "$case: isql could not open $database: $out"
  echo "$out" | grep -q 'acoes=9' || fail "$case: the log has not the nine actions: $out"
  echo "$out" | grep -q 'dono=MBCXOVA8' || fail "$case: the log is not owned by MBCXOVA8: $out"
  echo "$case: $database provisioned, owned by MBCXOVA8, with the nine actions"
}

close_viewers() {
  signal_root TERM /opt/tracora/tracora
  sleep 1
}

# (a) A blank server: the local engine, in a directory of the group's.
in_root sh -c 'mkdir -p /srv/log-local && chgrp tracora /srv/log-local && chmod 0770 /srv/log-local'
first_use operador "" /srv/log-local/ local
[ -f "$TARGET/srv/log-local/SYSTEM.DAT" ] || fail "local: SYSTEM.DAT was not made"
dat=$(in_root stat -c '%G %A' /srv/log-local/SYSTEM.DAT)
case "$dat" in "tracora -rw-rw-"*) ;; *) fail "local: SYSTEM.DAT is $dat, not shared with the group" ;; esac
second_operator operadora local
MARK_LOCAL="Marca-local-$$"
as_user operador /opt/tracora/tracora-logwriter entry OPERADOR INCLUIU CLIENTES "$MARK_LOCAL" ||
  fail "local: the log writer could not write beside the open viewers"
search_finds "$MARK_LOCAL" local
check_log /srv/log-local/SYSTEM.DAT local operadora
close_viewers
in_root rm -f /opt/tracora/system.ini

# (b) The office's Firebird server, installed in the root beside the package and
# reached by name over TCP (on a port of its own: the host may run one).
# Its maintainer scripts stop "the" server with `service`, which finds the
# host's server by name through the shared /proc: in the root it does nothing.
printf '#!/bin/sh\nexit 0\n' >"$TARGET/usr/sbin/service"
chmod 755 "$TARGET/usr/sbin/service"
apt_in_root install firebird3.0-server
# The address the desks reach it by, as an office sets it.
sed -i '/^RemoteBindAddress/d' "$TARGET/etc/firebird/3.0/firebird.conf"
printf 'RemoteBindAddress = 127.0.0.1\nRemoteServicePort = %s\n' "$SERVER_PORT" \
  >>"$TARGET/etc/firebird/3.0/firebird.conf"
in_root sh -c "echo \"ALTER USER SYSDBA PASSWORD 'pelicanos';\" |
  isql-fb -q -user SYSDBA /var/lib/firebird/3.0/system/security3.fdb" ||
  fail "server: could not set SYSDBA's password"
in_root sh -c 'mkdir -p /run/firebird3.0 /srv/log-servidor &&
  chown firebird:firebird /run/firebird3.0 /srv/log-servidor'
FB_UID=$(in_root id -u firebird)
FB_GID=$(in_root id -g firebird)
chroot --userspec="$FB_UID:$FB_GID" "$TARGET" env -i PATH=/usr/sbin:/usr/bin:/bin \
  /usr/sbin/fbguard -daemon -forever
i=0
until in_root fbsvcmgr "servidor-log/$SERVER_PORT:service_mgr" user SYSDBA password pelicanos \
  info_server_version >/dev/null 2>&1; do
  i=$((i + 1))
  [ "$i" -le 100 ] || fail "server: Firebird did not start in the root"
  sleep 0.2
done
first_use operador "servidor-log/$SERVER_PORT" /srv/log-servidor/ server
[ -f "$TARGET/srv/log-servidor/SYSTEM.DAT" ] || fail "server: SYSTEM.DAT was not made"
second_operator operadora server
MARK_SERVER="Marca-servidor-$$"
as_user operador /opt/tracora/tracora-logwriter entry OPERADOR ALTEROU CLIENTES "$MARK_SERVER" ||
  fail "server: the log writer could not write"
search_finds "$MARK_SERVER" server
check_log "servidor-log/$SERVER_PORT:/srv/log-servidor/SYSTEM.DAT" server operadora
close_viewers
stop_root_processes

# The local engine beside an installed server: the log writer on the local
# log, with settings of its own, leaves the server's files as they were.
as_user operadora sh -c 'mkdir -p local && printf "[SYSTEM]\nServidor=\nCaminho=/srv/log-local/\n" >local/system.ini'
local_entry() {
  as_user operadora /opt/tracora/tracora-logwriter --ini /home/operadora/local \
    entry OPERADORA ALTEROU CLIENTES "$1" || fail "$2: the local log could not be written"
}
SERVER_FILES=$(cd "$TARGET/var/lib/firebird/3.0" && find . -type f -exec sha256sum {} + | sort)
local_entry "ao lado do servidor" "beside the server"
[ "$(cd "$TARGET/var/lib/firebird/3.0" && find . -type f -exec sha256sum {} + | sort)" = "$SERVER_FILES" ] ||
  fail "the local engine changed the files of the installed server"
echo "local engine beside the installed server: the local log written, the server's files unchanged"

# Upgrade, removal and purge keep the office's data: the settings, the local
# engine's accounts and every log.
accounts() {
  as_user operador env $LOCAL_ENGINE isql-fb -q -user SYSDBA security.db <<SQL 2>&1 | tr -d ' ' | sort | tr '\n' ' '
SET HEADING OFF;
SELECT SEC\$USER_NAME FROM SEC\$USERS;
SQL
}
ACCOUNTS=$(accounts)
echo "$ACCOUNTS" | grep -q MBCXOVA8 || fail "the local engine's accounts lack MBCXOVA8: $ACCOUNTS"
SETTINGS=$(cat "$TARGET/opt/tracora/system.ini")
keeps_data() {
  [ "$(cat "$TARGET/opt/tracora/system.ini" 2>/dev/null)" = "$SETTINGS" ] || fail "$1 lost system.ini"
  [ "$(accounts)" = "$ACCOUNTS" ] || fail "$1 lost the local engine's accounts: $(accounts)"
  for f in /srv/log-local/SYSTEM.DAT /srv/log-servidor/SYSTEM.DAT; do
    [ -f "$TARGET$f" ] || fail "$1 deleted $f"
  done
}
UPGRADE_DIR="$WORK/upgrade"
rm -rf "$UPGRADE_DIR"
mkdir -p "$UPGRADE_DIR"
dpkg-deb -R "$DEB" "$UPGRADE_DIR/pkg"
sed -i "s/^Version: .*/Version: ${VERSION}+upgrade1/" "$UPGRADE_DIR/pkg/DEBIAN/control"
dpkg-deb -b "$UPGRADE_DIR/pkg" "$TARGET/tmp/tracora_upgrade.deb" >/dev/null
apt_in_root install ./tmp/tracora_upgrade.deb
keeps_data "the upgrade to ${VERSION}+upgrade1"
local_entry "depois da atualização" "after the upgrade"
echo "upgrade to ${VERSION}+upgrade1: system.ini, the local engine's accounts and both logs kept"

# A log that lies among the package's own files is the office's record too.
as_user operador sh -c "cp /srv/log-local/SYSTEM.DAT /opt/tracora/SYSTEM.DAT"
apt_in_root remove tracora
keeps_data "apt remove"
[ ! -e "$TARGET/opt/tracora/tracora" ] || fail "removing the package left the viewer"
echo "apt remove: system.ini, the local engine's root and both logs kept"
apt_in_root purge tracora
for f in /srv/log-local/SYSTEM.DAT /srv/log-servidor/SYSTEM.DAT /opt/tracora/SYSTEM.DAT; do
  [ -f "$TARGET$f" ] || fail "apt purge deleted the log $f"
done
[ ! -e "$TARGET/opt/tracora/system.ini" ] || fail "apt purge left system.ini"
[ ! -e "$TARGET$ENGINE" ] || fail "apt purge left $ENGINE: $(ls -A "$TARGET$ENGINE")"
[ "$(ls -A "$TARGET/opt/tracora")" = SYSTEM.DAT ] ||
  fail "apt purge left $(ls -A "$TARGET/opt/tracora")"
[ -f "$TARGET/var/lib/firebird/3.0/system/security3.fdb" ] || fail "apt purge touched the server's files"
echo "apt purge: the package's files and the local engine's root removed; every log kept"
echo "PASSED: the package installs, goes through first use for two operators, upgrades and is removed in a fresh Debian 12 root"

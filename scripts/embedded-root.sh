#!/bin/sh
# Makes a root for Firebird's embedded engine in DIR: the installed engine's
# files, a configuration of its own and a security database of its own. With
# FIREBIRD=DIR and FIREBIRD_LOCK=DIR/lock the embedded engine and its services
# work without a server process's files, also beside a running server and for
# a user who cannot read the server's security database.
#
# Usage: embedded-root.sh [--group GROUP] DIR
#   --group GROUP  a root that the group's members share (the package's): the
#                  engine runs in classic mode, so that several processes open
#                  one database at a time, and everything in DIR belongs to
#                  GROUP, which may read and write it; nobody else may.
# Run again, it brings the links and the configuration up to date and keeps the
# security database and its accounts.
set -eu
GROUP=""
if [ "${1:-}" = --group ]; then
  GROUP=${2:?usage: embedded-root.sh [--group GROUP] DIR}
  shift 2
fi
DIR=${1:?usage: embedded-root.sh [--group GROUP] DIR}
LIB=/usr/lib/x86_64-linux-gnu/firebird/3.0
mkdir -p "$DIR/lock" "$DIR/intl"
# The configuration names the security database by its full path.
DIR=$(cd "$DIR" && pwd)
for f in UDF lib plugins firebird.msg plugins.conf; do
  [ -e "$DIR/$f" ] || ln -s "$LIB/$f" "$DIR/$f"
done
# The character sets module must lie in the root itself: a link is not enough.
[ -e "$DIR/intl/fbintl.conf" ] || ln -s "$LIB/intl/fbintl.conf" "$DIR/intl/fbintl.conf"
cmp -s "$LIB/intl/libfbintl.so" "$DIR/intl/libfbintl.so" ||
  cp "$LIB/intl/libfbintl.so" "$DIR/intl/libfbintl.so"
{
  echo "SecurityDatabase = $DIR/security3.fdb"
  [ -z "$GROUP" ] || echo "ServerMode = Classic"
} >"$DIR/firebird.conf"
cat >"$DIR/databases.conf" <<CONF
security.db = $DIR/security3.fdb
{
	RemoteAccess = false
}
CONF
if [ ! -f "$DIR/security3.fdb" ]; then
  # The engine's own tools are enough: the accounts' table is made by the
  # first account, and listing users fails on a database without any.
  FIREBIRD="$DIR" FIREBIRD_LOCK="$DIR/lock" isql-fb -q >/dev/null <<SQL
CREATE DATABASE '$DIR/security3.fdb' USER 'SYSDBA';
CREATE USER SYSDBA PASSWORD 'pelicanos';
COMMIT;
SQL
fi
[ -f "$DIR/security3.fdb" ] || { echo "could not make $DIR/security3.fdb" >&2; exit 1; }
if [ -n "$GROUP" ]; then
  # Run as root, the engine gives the lock files it makes to its own user;
  # the group's processes make their own afresh.
  find "$DIR/lock" -mindepth 1 -delete
  chown -R -h "root:$GROUP" "$DIR"
  chmod 2770 "$DIR" "$DIR/lock" "$DIR/intl"
  chmod 0660 "$DIR/security3.fdb"
  chmod 0640 "$DIR/firebird.conf" "$DIR/databases.conf"
  chmod 0640 "$DIR/intl/libfbintl.so"
fi

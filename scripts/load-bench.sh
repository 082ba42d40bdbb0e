#!/bin/sh
# Many operators on one log while the applications write to it: provisions a
# log over TCP, fills it with synthetic entries, then runs bench/load.cpp
# (8 operator processes searching through the data module, 4 writers at 200
# entries a second in all, the writers alone first) and prints its table.
# Usage: scripts/load-bench.sh [--entries 1000000] [--minutes 10] [--build-dir DIR] [-- OPTIONS]
# OPTIONS go to tracora_load (e.g. --seconds 120 --day-searches 1000).
# Needs the Firebird server (scripts/start-test-server.sh starts it as root).
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
ENTRIES=1000000
MINUTES=10
BUILD="$ROOT/build-bench"
while [ $# -gt 0 ]; do
  case "$1" in
    --entries) ENTRIES=${2:?--entries needs a number}; shift 2 ;;
    --minutes) MINUTES=${2:?--minutes needs a number}; shift 2 ;;
    --build-dir) BUILD=${2:?--build-dir needs a directory}; shift 2 ;;
    --) shift; break ;;
    -h|--help) sed -n 2,8p "$0"; exit 0 ;;
    *) echo "load-bench.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRACORA_BENCH=ON >/dev/null
fi
cmake --build "$BUILD" -j 2 --target tracora_load tracora-logwriter >/dev/null
WRITER="$BUILD/tools/logwriter/tracora-logwriter"

if [ "$(id -u)" -eq 0 ]; then
  "$ROOT/scripts/start-test-server.sh" >/dev/null
fi

# The server runs as its own user: the log lies where it can write.
WORK=$(mktemp -d /tmp/tracora-load-log.XXXXXX)
chmod 777 "$WORK"
trap 'rm -rf "$WORK"' EXIT INT TERM
printf '[SYSTEM]\r\nServidor=localhost\r\nCaminho=%s/\r\n' "$WORK" >"$WORK/system.ini"
"$WRITER" --ini "$WORK" provision >/dev/null
# Spread over the last 90 days, so that the filters by date find days and weeks.
"$WRITER" --ini "$WORK" synthetic "$ENTRIES" --long-every 1000 >&2
"$BUILD/bench/tracora_load" run --dir "$WORK" --minutes "$MINUTES" "$@"

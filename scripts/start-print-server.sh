#!/bin/sh
# Starts CUPS (cupsd, there is no init system here) with a cups-pdf queue that
# writes each job as a PDF into OUT_DIR. Run as root; prints the queue's name.
# Usage: scripts/start-print-server.sh OUT_DIR [QUEUE]
set -eu
OUT=${1:?usage: start-print-server.sh OUT_DIR [QUEUE]}
QUEUE=${2:-TracoraPDF}
if [ "$(id -u)" -ne 0 ]; then
  echo "start-print-server.sh must run as root" >&2
  exit 1
fi
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
# cups-pdf writes as the job's user, or as nobody for root's jobs.
chmod 1777 "$OUT"

# One output folder for every user, no per-user subfolder.
CONF=/etc/cups/cups-pdf.conf
sed -i -e '/^#\{0,1\}Out /d' -e '/^#\{0,1\}AnonDirName /d' "$CONF"
printf 'Out %s\nAnonDirName %s\n' "$OUT" "$OUT" >>"$CONF"

if ! lpstat -r 2>/dev/null | grep -q "is running"; then
  mkdir -p /run/cups
  cupsd
fi
i=0
until lpstat -r 2>/dev/null | grep -q "is running"; do
  i=$((i + 1))
  if [ "$i" -gt 50 ]; then
    echo "cupsd did not start" >&2
    exit 1
  fi
  sleep 0.2
done

if ! lpstat -p "$QUEUE" >/dev/null 2>&1; then
  lpadmin -p "$QUEUE" -E -v cups-pdf:/ -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd \
    -o PageSize=A4
fi
cupsenable "$QUEUE"
cupsaccept "$QUEUE"
echo "$QUEUE"

#!/bin/sh
# Builds the Debian package build/deb/tracora_<version>_amd64.deb from this clone
# with Debian's own tools (debhelper; the dependencies on shared libraries are
# computed by dpkg-shlibdeps), then checks it with lintian, which must report
# no error or warning that the package does not override with a reason.
# Run as root on a fresh machine (it installs what it needs), or after
# scripts/setup-packages.sh.
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)

if [ "$(id -u)" -eq 0 ]; then
  scripts/setup-packages.sh
fi

VERSION=$(sed -n 's/^project(Tracora VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
PACKAGED=$(dpkg-parsechangelog -l debian/changelog -S Version)
if [ "$VERSION" != "$PACKAGED" ]; then
  echo "package.sh: CMakeLists.txt says $VERSION, debian/changelog $PACKAGED: add a changelog entry" >&2
  exit 1
fi

# dpkg-buildpackage works in the source tree and writes beside it: a copy under
# build/ keeps the clone clean. Times are kept, so the build stays incremental.
OUT="$ROOT/build/deb"
STAGE="$OUT/tracora-$VERSION"
mkdir -p "$STAGE"
find "$STAGE" -mindepth 1 -maxdepth 1 ! -name obj-x86_64-linux-gnu -exec rm -rf {} +
git ls-files -z --cached --others --exclude-standard | xargs -0 cp -p --parents -t "$STAGE"
rm -f "$OUT"/tracora_*

(cd "$STAGE" && DEB_BUILD_OPTIONS="parallel=$(nproc)" dpkg-buildpackage -b -us -uc -nc >"$OUT/build.log" 2>&1) || {
  tail -40 "$OUT/build.log" >&2
  echo "package.sh: dpkg-buildpackage failed; the whole log is $OUT/build.log" >&2
  exit 1
}
DEB="$OUT/tracora_${VERSION}_$(dpkg --print-architecture).deb"
[ -f "$DEB" ] || { echo "package.sh: $DEB was not made" >&2; exit 1; }
dpkg-deb --field "$DEB" Package Version Architecture Depends

echo "lintian $DEB:"
lintian --fail-on error,warning "$DEB"
# What is overridden, and why (shown tags count as failures, hence a run of its own).
lintian --show-overrides "$DEB" | grep -E '^(O|N):' || true
echo "lintian: no error or warning that is not overridden"

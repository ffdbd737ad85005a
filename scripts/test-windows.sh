#!/usr/bin/env bash
# The Windows builds and their tests:
#   1. packages (scripts/setup.sh, idempotent) and the libraries cross-built
#      for MinGW (scripts/build-mingw-deps.sh, cached outside the build tree);
#   2. build-win64/: the 64-bit build of the code and its tests, which this
#      machine runs under Wine (its kernel runs no 32-bit code);
#   3. build-win32/: the 32-bit build, the one that ships, statically linked;
#   4. the test program under Wine, in a private prefix made by wineboot once
#      and kept in build-win64/wineprefix;
#   5. the inspection of the 32-bit programs' headers and imports.
# Needs no standard input. UNINSTALLER_JOBS sets the build's parallelism.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
root="$PWD"
jobs="${UNINSTALLER_JOBS:-2}"
step() { printf '\n=== %s ===\n' "$*"; }

step "packages and cross-built libraries"
bash scripts/setup.sh
bash scripts/build-mingw-deps.sh i686 x86_64

configure_and_build() {
  local folder="$1" arch="$2" type="$3"
  cmake -S . -B "$folder" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-$arch.cmake" \
    -DCMAKE_BUILD_TYPE="$type" -DUNINSTALLER_BUILD_BENCH="${4:-OFF}" >/dev/null
  nice -n 10 cmake --build "$folder" -j"$jobs"
}

step "64-bit Windows build (tests, run under Wine)"
configure_and_build build-win64 x86_64 RelWithDebInfo ON

step "32-bit Windows build (the product)"
configure_and_build build-win32 i686 MinSizeRel

step "tests under Wine"
export WINEPREFIX="$root/build-win64/wineprefix"
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and their installers would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="
wine64=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  echo "making the Wine prefix $WINEPREFIX"
  "$wine64" wineboot -i </dev/null >/dev/null 2>&1
  "$wineserver" -w
fi
# A tree with Unix symbolic links to folders outside it, which no Windows
# program can make under Wine, for the test that deletion never follows one.
linked="$root/build-win64/linked-tree"
rm -rf "$linked"
mkdir -p "$linked/tree/sub" "$linked/outside/folder" "$linked/outside/empty"
echo a >"$linked/tree/a.txt"
echo precious >"$linked/outside/precious.txt"
echo kept >"$linked/outside/folder/kept.txt"
ln -s ../../outside/folder "$linked/tree/sub/folder-link"
ln -s ../../outside/empty "$linked/tree/sub/empty-link"
export UNINSTALLER_TEST_LINKED_TREE="Z:${linked//\//\\}"
# A small file system of its own, for the test of an edit on a full disk;
# without the right to mount one, that test is skipped.
small="$root/build-win64/small-disk"
mkdir -p "$small"
if mountpoint -q "$small" || mount -t tmpfs -o size=1m uninstaller-small-disk "$small" 2>/dev/null; then
  trap 'umount "$small" 2>/dev/null || true' EXIT
  export UNINSTALLER_TEST_SMALL_DISK="Z:${small//\//\\}"
fi
status=0
timeout 1200 "$wine64" build-win64/bin/uninstaller_tests.exe </dev/null || status=$?
"$wineserver" -w
if [[ $status -ne 0 ]]; then
  echo "the tests under Wine failed ($status)"
  exit "$status"
fi

step "the 32-bit removal killed midway under 32-bit Wine"
WINE=/usr/lib/wine/wine bash tests/win32/killed_run.sh \
  build-win32/bin/removal_driver.exe build-win32/bin/step_gate.dll
"$wineserver" -w

step "inspection of the 32-bit programs"
ctest --test-dir build-win32 --output-on-failure

echo
echo "Windows tests passed."

#!/usr/bin/env bash
# The Windows builds and their tests:
#   1. packages (scripts/setup.sh, idempotent: Wine for 64-bit and 32-bit
#      programs) and the libraries cross-built for MinGW
#      (scripts/build-mingw-deps.sh, cached outside the build tree);
#   2. build-win32/: the 32-bit build, the one that ships, statically linked,
#      with its test program;
#   3. build-win64/: the 64-bit build of the same code, its tests and
#      benchmarks;
#   4. each test program under Wine, the 32-bit one under 32-bit Wine, each
#      in a private prefix made by wineboot once and kept in its build folder;
#   5. the removal killed midway (tests/win32/killed_run.sh);
#   6. the removal with FIFOs in the place of its log, scenery library and
#      hook library, which must end by itself;
#   7. the inspection of the 32-bit programs' headers and imports.
# Steps 5 and 6 run the 32-bit programs under 32-bit Wine. On a machine whose
# kernel runs no 32-bit program (lib.sh, choose_windows_build) the 32-bit
# test program cannot run, and steps 5 and 6 run the 64-bit build under
# wine64 instead; the 32-bit programs are built and inspected all the same.
# Needs no standard input. UNINSTALLER_JOBS sets the build's parallelism.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
root="$PWD"
source scripts/lib.sh
jobs="${UNINSTALLER_JOBS:-2}"

step "packages and cross-built libraries"
bash scripts/setup.sh
choose_windows_build
bash scripts/build-mingw-deps.sh i686 x86_64

configure_and_build() {
  local folder="$1" arch="$2" type="$3"
  cmake -S . -B "$folder" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-$arch.cmake" \
    -DCMAKE_BUILD_TYPE="$type" -DUNINSTALLER_BUILD_BENCH="${4:-OFF}" >/dev/null
  nice -n 10 cmake --build "$folder" -j"$jobs"
}

step "32-bit Windows build (the product and its tests)"
configure_and_build build-win32 i686 MinSizeRel

step "64-bit Windows build (tests and benchmarks)"
configure_and_build build-win64 x86_64 RelWithDebInfo ON

use_wine

# A small file system of its own, for the test of an edit on a full disk;
# without the right to mount one, that test is skipped.
small_disk="$root/build-win32/small-disk"
mkdir -p "$small_disk"
if mountpoint -q "$small_disk" ||
  mount -t tmpfs -o size=1m uninstaller-small-disk "$small_disk" 2>/dev/null; then
  trap 'umount "$small_disk" 2>/dev/null || true' EXIT
else
  small_disk=""
fi

# Runs a build's test program under the given Wine loader, in a private
# prefix kept in the build folder.
run_tests_under_wine() {
  local folder="$1" loader="$2"
  export WINEPREFIX="$root/$folder/wineprefix"
  make_wine_prefix
  # A tree with Unix symbolic links to folders outside it, which no Windows
  # program can make under Wine, for the test that deletion never follows one.
  local linked="$root/$folder/linked-tree"
  rm -rf "$linked"
  mkdir -p "$linked/tree/sub" "$linked/outside/folder" "$linked/outside/empty"
  echo a >"$linked/tree/a.txt"
  echo precious >"$linked/outside/precious.txt"
  echo kept >"$linked/outside/folder/kept.txt"
  ln -s ../../outside/folder "$linked/tree/sub/folder-link"
  ln -s ../../outside/empty "$linked/tree/sub/empty-link"
  local status=0
  UNINSTALLER_TEST_LINKED_TREE="$(windows_path "$linked")" \
  UNINSTALLER_TEST_SMALL_DISK="${small_disk:+$(windows_path "$small_disk")}" \
    timeout 1200 "$loader" "$folder/bin/uninstaller_tests.exe" </dev/null || status=$?
  "$wineserver" -w
  if [[ $status -ne 0 ]]; then
    echo "the tests of $folder under Wine failed ($status)"
    exit "$status"
  fi
}

if [[ $windows_bits == 32 ]]; then
  step "the 32-bit tests under 32-bit Wine"
  run_tests_under_wine build-win32 "$wine"
fi

step "the 64-bit tests under 64-bit Wine"
run_tests_under_wine build-win64 "$wine64"

# The removal as users get it: the 32-bit build where this machine runs it.
tested="build-win$windows_bits"
export WINEPREFIX="$root/$tested/wineprefix"

step "the $windows_bits-bit removal killed midway under $windows_bits-bit Wine"
# Full paths: a hook library named without one is never loaded.
WINE="$windows_loader" bash tests/win32/killed_run.sh \
  "$root/$tested/bin/removal_driver.exe" "$root/$tested/bin/step_gate.dll"
"$wineserver" -w

step "FIFOs as log, scenery library and hook library never hold the $windows_bits-bit removal"
fifos="$root/$tested/fifos"
rm -rf "$fifos"
mkdir -p "$fifos/log" "$fifos/library/Sim"
mkfifo "$fifos/log/Uninstall.log" "$fifos/library/Sim/Scenery.cfg"
fifo_library="$(windows_path "$fifos/library/Sim/Scenery.cfg")"
printf '[Scenery.cfg]\r\nPath=%s\r\n1=X\r\n[DLL_RUN]\r\n1=%s@Record@@@\r\n' \
  "$fifo_library" "$fifo_library" >"$fifos/library/Uninstall.log"
for case in log library; do
  status=0
  timeout 60 "$windows_loader" "$tested/bin/removal_driver.exe" "$(windows_path "$fifos/$case")" \
    </dev/null >/dev/null || status=$?
  if [[ $status -ne 0 ]]; then
    echo "the removal with a FIFO as $case did not end by itself ($status)"
    exit 1
  fi
done
rm -rf "$fifos"
"$wineserver" -w

step "Win32 calls per listed path of the $windows_bits-bit removal, in Wine's relay trace"
python3 bench/calls_per_entry.py wine "$tested/bin/Uninstall.exe" "$windows_loader" 50
"$wineserver" -w
unset WINEPREFIX

step "inspection of the 32-bit programs"
ctest --test-dir build-win32 --output-on-failure

echo
if [[ $windows_bits == 32 ]]; then
  echo "Windows tests passed: the 32-bit build under 32-bit Wine, the 64-bit build under wine64."
else
  echo "Windows tests passed: the 64-bit build under wine64 (this machine runs no 32-bit program;" \
    "the 32-bit build was built and inspected, not run)."
fi

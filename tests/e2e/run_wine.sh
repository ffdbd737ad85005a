#!/usr/bin/env bash
# End-to-end tests of the Windows wizard under Wine: builds the 32-bit
# Uninstall.exe, the very file users get, and the test's Windows helpers (in
# the 32-bit Windows build), the native test program that drives them (in the
# native build), makes a Wine prefix of its own once, starts Xvfb on a free
# display and runs the tests there under 32-bit Wine. Screenshots of every state are kept in
# $UNINSTALLER_E2E_ARTEFACTS (default: <native build>/e2e-artefacts/wine).
# Exits non-zero when a test fails; needs no standard input; a second run
# builds nothing and reuses the prefix.
#   UNINSTALLER_WIN32_BUILD   32-bit Windows build folder (default build-win32)
#   UNINSTALLER_NATIVE_BUILD  native build folder (default build)
#   UNINSTALLER_JOBS          build parallelism (default 2)
#   extra arguments go to the test program (e.g. --gtest_filter=...)
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/../.."
root="$PWD"
jobs="${UNINSTALLER_JOBS:-2}"
win32="$root/${UNINSTALLER_WIN32_BUILD:-build-win32}"
native="$root/${UNINSTALLER_NATIVE_BUILD:-build}"
artefacts="${UNINSTALLER_E2E_ARTEFACTS:-$native/e2e-artefacts/wine}"
# wine64 makes the prefix (WoW64); the 32-bit loader runs the 32-bit programs.
wine64=/usr/lib/wine/wine64
wine=/usr/lib/wine/wine
wineserver=/usr/lib/wine/wineserver
step() { printf '\n=== %s ===\n' "$*"; }

step "packages and cross-built libraries"
bash scripts/setup.sh
bash scripts/build-mingw-deps.sh i686

step "32-bit Windows program and the test's Windows helpers"
# A build folder that exists keeps its configuration, so that the Windows
# test script and this one do not configure each other's builds anew.
if [[ ! -f "$win32/CMakeCache.txt" ]]; then
  cmake -S . -B "$win32" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
fi
nice -n 10 cmake --build "$win32" -j"$jobs" --target uninstaller-win32 wine_helper step_gate demo_runfile demo_hook

step "the native test program"
if [[ ! -f "$native/CMakeCache.txt" ]]; then
  cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
fi
nice -n 10 cmake --build "$native" -j"$jobs" --target wizard_wine_e2e

step "Wine prefix and display"
# A prefix of its own: ending its wineserver afterwards ends nothing of the
# other Windows tests.
export WINEPREFIX="$win32/wineprefix-e2e"
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and their installers would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="
# The display first: Wine's desktop process, started with the first
# program, keeps the display it found for the wineserver's lifetime.
display=""
for number in $(seq 90 130); do
  if [[ ! -e "/tmp/.X$number-lock" && ! -e "/tmp/.X11-unix/X$number" ]]; then
    display=":$number"
    break
  fi
done
[[ -n "$display" ]] || { echo "no free X display number"; exit 1; }
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 </dev/null &
xvfb=$!
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY="$display"
for _ in $(seq 1 100); do
  xdotool getdisplaygeometry >/dev/null 2>&1 && break
  sleep 0.1
done
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  echo "making the Wine prefix $WINEPREFIX"
  "$wine64" wineboot -i </dev/null >/dev/null 2>&1
  "$wineserver" -w
fi
# A wineserver that stays until the end, not for a few seconds after each
# program (one may linger from a moment ago).
"$wineserver" -p 2>/dev/null || true

# Debian has no Arial: Wine takes its metric-compatible stand-in, so that
# the texts are laid out with Arial's widths.
"$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /d 'Liberation Sans' /f \
  </dev/null >/dev/null 2>&1

# Wine's services started once spare every test their start.
"$wine" "$win32/bin/wine_helper.exe" key-exists "SOFTWARE" </dev/null >/dev/null 2>&1 || true

step "end-to-end tests under Wine (display $display)"
rm -rf "$artefacts"
mkdir -p "$artefacts"
export UNINSTALLER_E2E_ARTEFACTS="$artefacts"
export UNINSTALLER_WINE="$wine"
export UNINSTALLER_WINE_BINARIES="$win32/bin"
status=0
timeout 900 "$native/bin/wizard_wine_e2e" "$@" </dev/null || status=$?
echo "screenshots: $artefacts"
exit "$status"

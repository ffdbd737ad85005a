#!/usr/bin/env bash
# End-to-end tests of the Windows wizard under Wine: builds the 32-bit
# Uninstall.exe, the very file users get, and the test's Windows helpers (in
# the 32-bit Windows build), the native test program that drives them (in the
# native build), makes a Wine prefix of its own once, starts Xvfb on a free
# display and runs the tests there under 32-bit Wine. On a machine whose
# kernel runs no 32-bit program (scripts/lib.sh, choose_windows_build) the
# 64-bit build's Uninstall.exe and helpers stand in, under wine64.
# Screenshots of every state are kept in $UNINSTALLER_E2E_ARTEFACTS (default:
# <native build>/e2e-artefacts/wine).
# Exits non-zero when a test fails; needs no standard input; a second run
# builds nothing and reuses the prefix.
#   UNINSTALLER_WIN32_BUILD   Windows build folder (default build-win32, or
#                             build-win64 where the 64-bit build stands in)
#   UNINSTALLER_NATIVE_BUILD  native build folder (default build)
#   UNINSTALLER_JOBS          build parallelism (default 2)
#   extra arguments go to the test program (e.g. --gtest_filter=...)
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/../.."
root="$PWD"
source scripts/lib.sh
jobs="${UNINSTALLER_JOBS:-2}"
choose_windows_build
win32="$root/${UNINSTALLER_WIN32_BUILD:-build-win$windows_bits}"
native="$root/${UNINSTALLER_NATIVE_BUILD:-build}"
artefacts="${UNINSTALLER_E2E_ARTEFACTS:-$native/e2e-artefacts/wine}"

step "packages and cross-built libraries"
bash scripts/setup.sh
bash scripts/build-mingw-deps.sh "$windows_arch"

step "$windows_bits-bit Windows program and the test's Windows helpers"
# A build folder that exists keeps its configuration, so that the Windows
# test script and this one do not configure each other's builds anew.
if [[ ! -f "$win32/CMakeCache.txt" ]]; then
  cmake -S . -B "$win32" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-$windows_arch.cmake" \
    -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
fi
nice -n 10 cmake --build "$win32" -j"$jobs" --target uninstaller-win32 wine_helper step_gate demo_runfile demo_hook \
  file_holder

step "the native test program"
if [[ ! -f "$native/CMakeCache.txt" ]]; then
  cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
fi
nice -n 10 cmake --build "$native" -j"$jobs" --target wizard_wine_e2e

step "Wine prefix and display"
# A prefix of its own: ending its wineserver afterwards ends nothing of the
# other Windows tests.
export WINEPREFIX="$win32/wineprefix-e2e"
work="$(mktemp -d)"
trap 'end_wine_session; rm -rf "$work"' EXIT
start_wine_session "$work"

# Debian has no Arial: Wine takes its metric-compatible stand-in, so that
# the texts are laid out with Arial's widths.
"$windows_loader" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /d 'Liberation Sans' /f \
  </dev/null >/dev/null 2>&1

# Wine's services started once spare every test their start.
"$windows_loader" "$win32/bin/wine_helper.exe" key-exists "SOFTWARE" </dev/null >/dev/null 2>&1 || true

step "end-to-end tests of the $windows_bits-bit program under Wine (display $DISPLAY)"
rm -rf "$artefacts"
mkdir -p "$artefacts"
export UNINSTALLER_E2E_ARTEFACTS="$artefacts"
export UNINSTALLER_WINE="$windows_loader"
export UNINSTALLER_WINE_BINARIES="$win32/bin"
status=0
timeout 900 "$native/bin/wizard_wine_e2e" "$@" </dev/null || status=$?
echo "screenshots: $artefacts"
exit "$status"

#!/usr/bin/env bash
# The full fault sweep, run before a release: every call a removal makes of
# the system failed with every error that kind of call can meet, one run
# each (tests/core/fault_sweep_test.cpp with UNINSTALLER_FULL_SWEEP=1).
# The regular test run sweeps every call once, each kind of call meeting
# each of its errors; this one takes every call and error together.
#   bash scripts/fault-sweep.sh            the native build (build/)
#   bash scripts/fault-sweep.sh --windows  also the 64-bit Windows test
#                                          program under wine64 (build-win64/,
#                                          built by scripts/test-windows.sh)
# Needs no standard input; ends with status 1 when any invariant breaks.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
root="$PWD"
source scripts/lib.sh

step "the native build's full fault sweep"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
nice -n 10 cmake --build build -j"${UNINSTALLER_JOBS:-2}" --target uninstaller_tests
UNINSTALLER_FULL_SWEEP=1 build/bin/uninstaller_tests --gtest_filter='Marker/FaultSweep.*' \
  </dev/null

if [[ "${1:-}" == "--windows" ]]; then
  step "the 64-bit Windows test program's full fault sweep under wine64"
  nice -n 10 cmake --build build-win64 -j"${UNINSTALLER_JOBS:-2}" --target uninstaller_tests
  use_wine
  export WINEPREFIX="$root/build-win64/wineprefix"
  make_wine_prefix
  # Wine hands the environment on to the Windows program.
  UNINSTALLER_FULL_SWEEP=1 timeout 3600 "$wine64" build-win64/bin/uninstaller_tests.exe \
    --gtest_filter='Marker/FaultSweep.*' </dev/null
  "$wineserver" -w
fi

#!/usr/bin/env bash
# The log-reading pass and the scenery cleanup (bench/removal_bench.cpp) of
# the 32-bit Windows build under 32-bit Wine (the 64-bit build under wine64 on
# a machine that runs no 32-bit program) against the Linux build, on the
# same generated inputs, in one run: Release builds of both, each benchmark
# three times, and a table of their means with the ratio and how each grows
# with ten times the input.
#
# Usage: bench/compare_win32.sh      (after scripts/setup.sh)
#   build-release/        the Linux build of the benchmarks
#   build-win32-release/  the 32-bit Windows build, with its own Wine prefix
#                         (build-win64-release/ where the 64-bit one stands in)
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
root="$PWD"
source scripts/lib.sh
jobs="${UNINSTALLER_JOBS:-2}"
choose_windows_build
win="build-win$windows_bits-release"

bash scripts/build-mingw-deps.sh "$windows_arch" >/dev/null
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DUNINSTALLER_BUILD_TESTS=OFF \
  -DUNINSTALLER_BUILD_BENCH=ON >/dev/null
cmake --build build-release -j"$jobs" --target removal_bench >/dev/null
cmake -S . -B "$win" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-$windows_arch.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DUNINSTALLER_BUILD_TESTS=OFF -DUNINSTALLER_BUILD_BENCH=ON >/dev/null
cmake --build "$win" -j"$jobs" --target removal_bench >/dev/null

export WINEPREFIX="$root/$win/wineprefix"
use_wine
make_wine_prefix

options=(--benchmark_repetitions=3 --benchmark_report_aggregates_only=true --benchmark_format=json)
build-release/bin/removal_bench "${options[@]}" >build-release/removal_bench.json
"$windows_loader" "$win/bin/removal_bench.exe" "${options[@]}" \
  >"$win/removal_bench.json" 2>/dev/null
"$wineserver" -w

python3 - build-release/removal_bench.json "$win/removal_bench.json" "$windows_bits" <<'PYTHON'
import json, sys

def means(path):
    with open(path) as f:
        data = json.load(f)
    result = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") == "mean":
            name, size = b["run_name"].split("/")
            result[(name, int(size))] = b["real_time"]  # milliseconds
    return result

linux, win32 = means(sys.argv[1]), means(sys.argv[2])
print(f"The Windows build under Wine is the {sys.argv[3]}-bit one.")
print(f"{'benchmark':<20} {'size':>7} {'Linux ms':>10} {'Win32 ms':>10} {'Win32:Linux':>12} {'growth (Win32)':>15}")
previous = {}
for (name, size) in sorted(linux):
    l, w = linux[(name, size)], win32[(name, size)]
    growth = ""
    if name in previous:
        prev_size, prev_w = previous[name]
        growth = f"{size // prev_size}x: {w / prev_w:.1f}x"
    previous[name] = (size, w)
    print(f"{name:<20} {size:>7} {l:>10.2f} {w:>10.2f} {w / l:>11.2f}x {growth:>15}")
PYTHON

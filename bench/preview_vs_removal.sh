#!/usr/bin/env bash
# The vendor's preview against the removal it describes, each timed whole
# from its start to its end, on the same installation: a log of FILES "File"
# entries (50,000 unless given) and a scenery library of 5,000 areas with the
# product's 10 near its end, laid out afresh for every round. The preview
# (uninstall-preview, text report to /dev/null) runs first, then the real
# removal (the removal run without a window, tests/support/removal_driver)
# on the same files. Linux, release build. Prints each round's wall-clock
# and processor (user + system) times and peak memory (the largest resident
# set), the medians and the preview's figures as ratios of the removal's:
# the goals are at most 1 for the time and 1.5 for the memory. On a busy
# machine the processor times are the steadier figure.
#
# ABSENT=1 deletes the listed files before both runs: every entry then names
# nothing present (and the preview has a finding for each).
#
# Usage: bench/preview_vs_removal.sh [FILES]      (after scripts/setup.sh)
#        ROUNDS=5 PREVIEW_ARGS=--json bench/preview_vs_removal.sh
#        ABSENT=1 PREVIEW_ARGS=--summary bench/preview_vs_removal.sh 200000
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
root="$PWD"
jobs="${UNINSTALLER_JOBS:-2}"
rounds="${ROUNDS:-3}"
files="${1:-50000}"
build="build-release"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DUNINSTALLER_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j"$jobs" --target uninstall-preview removal_driver >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The registry's folder tree of the run, away from the user's.
export UNINSTALLER_REGISTRY_ROOT="$work/registry"
mkdir -p "$UNINSTALLER_REGISTRY_ROOT"
# A run file that exists and ends at once.
export RUN_FILE=/bin/true

# Runs the command and sets $wall and $cpu to its wall-clock and processor
# (user + system) times in milliseconds, $peak to its largest resident set
# in MB and $status to its exit status; its standard output goes nowhere.
timed() {
  status=0
  /usr/bin/time -o "$work/times" -f '%e %U %S %M' "$@" >/dev/null 2>"$work/stderr" || status=$?
  read -r wall cpu peak < <(tail -n 1 "$work/times" |
    awk '{printf "%d %d %d\n", $1 * 1000, ($2 + $3) * 1000, $4 / 1024}')
}

previews=()
removals=()
preview_cpu=()
removal_cpu=()
preview_peak=()
removal_peak=()
for round in $(seq "$rounds"); do
  rm -rf "$work/install"
  python3 "$root/bench/lay_out_installation.py" "$work/install" posix "$files" 5000
  if [ -n "${ABSENT:-}" ]; then
    rm -rf "$work/install/Addon/files"
    mkdir "$work/install/Addon/files"
  fi
  sync
  timed "$build/bin/uninstall-preview" ${PREVIEW_ARGS:-} "$work/install/Addon/Uninstall.log"
  preview=$wall
  # 1: the preview's warnings; only 2 is a failure.
  if [ "$status" -gt 1 ]; then
    echo "the preview failed with status $status: $(cat "$work/stderr")" >&2
    exit 1
  fi
  preview_cpu+=("$cpu")
  preview_peak+=("$peak")
  timed "$build/bin/removal_driver" "$work/install/Addon"
  removal=$wall
  removal_cpu+=("$cpu")
  removal_peak+=("$peak")
  if [ -e "$work/install/Addon/files/file00000.bin" ]; then
    echo "the removal left the files in place" >&2
    exit 1
  fi
  echo "round $round: preview ${preview} ms (${preview_cpu[-1]} ms of processor," \
    "${preview_peak[-1]} MB), removal ${removal} ms (${removal_cpu[-1]} ms of processor," \
    "${removal_peak[-1]} MB)"
  previews+=("$preview")
  removals+=("$removal")
done

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
preview=$(median "${previews[@]}")
removal=$(median "${removals[@]}")
cpu_preview=$(median "${preview_cpu[@]}")
cpu_removal=$(median "${removal_cpu[@]}")
peak_preview=$(median "${preview_peak[@]}")
peak_removal=$(median "${removal_peak[@]}")
echo "medians ($files entries${ABSENT:+, none present}, preview ${PREVIEW_ARGS:-as text}):" \
  "preview ${preview} ms, removal ${removal} ms;" \
  "processor time: preview ${cpu_preview} ms, removal ${cpu_removal} ms;" \
  "peak memory: preview ${peak_preview} MB, removal ${peak_removal} MB"
awk -v p="$preview" -v r="$removal" -v cp="$cpu_preview" -v cr="$cpu_removal" \
  -v mp="$peak_preview" -v mr="$peak_removal" \
  'BEGIN {printf "preview / removal: %.2f (processor time: %.2f, peak memory: %.2f)\n", p / r, cp / cr, mp / mr}'

#!/usr/bin/env bash
# The vendor's preview against the removal it describes, each timed whole
# from its start to its end, on the same installation: a log of FILES "File"
# entries (50,000 unless given) and a scenery library of 5,000 areas with the
# product's 10 near its end, laid out afresh for every round. The preview
# (uninstall-preview, text report to /dev/null) runs first, then the real
# removal (the removal run without a window, tests/support/removal_driver)
# on the same files. Linux, release build. Prints each round's wall-clock
# and processor (user + system) times, the medians and the preview's time as
# a ratio of the removal's: the goal is at most 1. On a busy machine the
# processor times are the steadier figure.
#
# Usage: bench/preview_vs_removal.sh [FILES]      (after scripts/setup.sh)
#        ROUNDS=5 PREVIEW_ARGS=--json bench/preview_vs_removal.sh
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
root="$PWD"
jobs="${UNINSTALLER_JOBS:-2}"
rounds="${ROUNDS:-3}"
files="${1:-50000}"
build="build-release"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$jobs" --target uninstall-preview removal_driver >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The registry's folder tree of the run, away from the user's.
export UNINSTALLER_REGISTRY_ROOT="$work/registry"
mkdir -p "$UNINSTALLER_REGISTRY_ROOT"
# A run file that exists and ends at once.
export RUN_FILE=/bin/true

# Runs the command and sets $wall and $cpu to its wall-clock and processor
# (user + system) times in milliseconds and $status to its exit status; its
# standard output goes nowhere.
timed() {
  local TIMEFORMAT='%3R %3U %3S'
  status=0
  { time "$@" >/dev/null 2>"$work/stderr" || status=$?; } 2>"$work/times"
  read -r wall cpu < <(awk '{printf "%d %d\n", $1 * 1000, ($2 + $3) * 1000}' "$work/times")
}

previews=()
removals=()
preview_cpu=()
removal_cpu=()
for round in $(seq "$rounds"); do
  rm -rf "$work/install"
  python3 "$root/bench/lay_out_installation.py" "$work/install" posix "$files" 5000
  sync
  timed "$build/bin/uninstall-preview" ${PREVIEW_ARGS:-} "$work/install/Addon/Uninstall.log"
  preview=$wall
  # 1: the preview's warnings; only 2 is a failure.
  if [ "$status" -gt 1 ]; then
    echo "the preview failed with status $status: $(cat "$work/stderr")" >&2
    exit 1
  fi
  preview_cpu+=("$cpu")
  timed "$build/bin/removal_driver" "$work/install/Addon"
  removal=$wall
  removal_cpu+=("$cpu")
  if [ -e "$work/install/Addon/files/file00000.bin" ]; then
    echo "the removal left the files in place" >&2
    exit 1
  fi
  echo "round $round: preview ${preview} ms (${preview_cpu[-1]} ms of processor)," \
    "removal ${removal} ms (${removal_cpu[-1]} ms of processor)"
  previews+=("$preview")
  removals+=("$removal")
done

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
preview=$(median "${previews[@]}")
removal=$(median "${removals[@]}")
cpu_preview=$(median "${preview_cpu[@]}")
cpu_removal=$(median "${removal_cpu[@]}")
echo "medians ($files entries): preview ${preview} ms, removal ${removal} ms;" \
  "processor time: preview ${cpu_preview} ms, removal ${cpu_removal} ms"
awk -v p="$preview" -v r="$removal" -v cp="$cpu_preview" -v cr="$cpu_removal" \
  'BEGIN {printf "preview / removal: %.2f (processor time: %.2f)\n", p / r, cp / cr}'

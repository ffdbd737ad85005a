#!/usr/bin/env bash
# A whole removal through the real window, from the OK of the confirmation
# box (the moment the box has gone) to the launch of the run file (the last
# step; the window shows Finished right after it). Three installations: a
# log of 10 "File" entries with a scenery library of 10 areas (what a run
# costs before it has anything to do), 10,000 entries with the same small
# library, and 10 entries with a library of 5,000 areas (the product's 10
# near its end). The Linux program (Uninstall.run) and the 32-bit Windows
# program (Uninstall.exe) under 32-bit Wine (the 64-bit one under wine64 on
# a machine that runs no 32-bit program), each on a virtual display, ROUNDS
# times each (3 unless set), in one run; prints the medians, their ratio,
# and for the two large installations the time above the 10-entry run on
# each system and the ratio of those. The one-second pause between the OK
# and the start of the run is in every figure, and cancels above the small
# run.
#
# Usage: bench/whole_run.sh      (after scripts/setup.sh)
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
root="$PWD"
source scripts/lib.sh
jobs="${UNINSTALLER_JOBS:-2}"
choose_windows_build
win="build-win$windows_bits-release"
rounds="${ROUNDS:-3}"

bash scripts/build-mingw-deps.sh "$windows_arch" >/dev/null
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DUNINSTALLER_BUILD_TESTS=OFF >/dev/null
cmake --build build-release -j"$jobs" --target uninstaller-gtk demo_runfile >/dev/null
cmake -S . -B "$win" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-$windows_arch.cmake" \
  -DCMAKE_BUILD_TYPE=MinSizeRel -DUNINSTALLER_BUILD_TESTS=OFF >/dev/null
cmake --build "$win" -j"$jobs" --target uninstaller-win32 demo_runfile >/dev/null

export WINEPREFIX="$root/$win/wineprefix"
work="$(mktemp -d)"
trap 'end_wine_session; rm -rf "$work"' EXIT
start_wine_session "$work"

# The installation in $1, paths in the log written by $2 ("posix" or
# "windows"), $3 files and $4 areas.
lay_out() { python3 "$root/bench/lay_out_installation.py" "$@"; }

now_ms() { date +%s%3N; }

# Starts the program, answers Next > and OK with the keyboard, and prints
# the milliseconds from the OK to the deletion of the log (the run's last
# step but the launch) and to the run file's start.
measure() {
  local folder="$1" program="$2" record="$folder/run-record.txt" log="$folder/Addon/Uninstall.log"
  shift 2
  UNINSTALLER_RUN_RECORD="$RECORD_AS" "$@" "$program" </dev/null >/dev/null 2>&1 &
  local pid=$!
  local window
  window=$(xdotool search --sync --onlyvisible --name '^Uninstaller by brenwick$' | head -n 1)
  sleep 0.5
  xdotool windowfocus --sync "$window" key Return
  local box
  box=$(xdotool search --sync --onlyvisible --name '^Information$' | head -n 1)
  sleep 0.3
  xdotool windowfocus --sync "$box" key Return
  # The clock starts when the box has gone: the program has taken the OK.
  until ! xdotool search --onlyvisible --name '^Information$' >/dev/null 2>&1; do sleep 0.005; done
  local began deleted="" ended
  began=$(now_ms)
  for _ in $(seq 12000); do
    if [[ -z "$deleted" && ! -e "$log" ]]; then deleted=$(now_ms); fi
    [[ -e "$record" ]] && break
    sleep 0.005
  done
  ended=$(now_ms)
  [[ -e "$record" ]] || { echo "the run never launched its run file" >&2; exit 1; }
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  "$wineserver" -k 2>/dev/null || true
  echo "$((deleted - began)) $((ended - began))"
}

median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }

results=()
for size in "10 10" "10000 10" "10 5000"; do
  read -r files areas <<<"$size"
  linux=()
  win32=()
  for ((round = 1; round <= rounds; round++)); do
    folder="$work/linux-$files-$areas-$round"
    RUN_FILE="$root/build-release/bin/demo_runfile" lay_out "$folder" posix "$files" "$areas"
    cp build-release/bin/Uninstall.run "$folder/Addon/"
    RECORD_AS="$folder/run-record.txt" linux+=("$(measure "$folder" "$folder/Addon/Uninstall.run" env)")

    folder="$work/win32-$files-$areas-$round"
    RUN_FILE="$root/$win/bin/demo_runfile.exe" lay_out "$folder" windows "$files" "$areas"
    cp "$win/bin/Uninstall.exe" "$folder/Addon/"
    RECORD_AS="$(windows_path "$folder/run-record.txt")" \
      win32+=("$(measure "$folder" "$folder/Addon/Uninstall.exe" "$windows_loader")")
  done
  results+=("$files $areas ${linux[*]} -- ${win32[*]}")
done
python3 - "$windows_bits" "${results[@]}" <<'PYTHON'
import statistics, sys
bits, cases = sys.argv[1], sys.argv[2:]
medians = {}
for case in cases:
    files, areas, rest = case.split(" ", 2)
    linux_part, win_part = rest.split(" -- ")
    def pairs(text):
        numbers = list(map(int, text.split()))
        return list(zip(numbers[0::2], numbers[1::2]))
    linux, win32 = pairs(linux_part), pairs(win_part)
    print(f"{files} entries, {areas} areas:")
    for what, index in (("OK to the log's deletion", 0), ("OK to the run file's start", 1)):
        l = statistics.median(p[index] for p in linux)
        w = statistics.median(p[index] for p in win32)
        medians[(files, areas, index)] = (l, w)
        print(f"  {what}: Linux {[p[index] for p in linux]} ms, median {l:.0f}; "
              f"{bits}-bit under Wine {[p[index] for p in win32]} ms, median {w:.0f}; "
              f"Win32 : Linux = {w / l:.2f}")
for files, areas in (("10000", "10"), ("10", "5000")):
    l, w = medians[(files, areas, 1)]
    l0, w0 = medians[("10", "10", 1)]
    ratio = f"{(w - w0) / (l - l0):.2f}" if l > l0 else "n/a (Linux took no longer)"
    print(f"{files} entries, {areas} areas, above the 10-entry run (to the run file's start): "
          f"Linux {l - l0:.0f} ms, {bits}-bit under Wine {w - w0:.0f} ms; Win32 : Linux = {ratio}")
PYTHON

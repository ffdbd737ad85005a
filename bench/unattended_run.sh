#!/usr/bin/env bash
# The unattended removal timed whole, from the program's start to its end:
# the Linux program (Uninstall.run --silent) against the Windows program
# (Uninstall.exe /S) under Wine, the 32-bit one under 32-bit Wine where the
# machine runs it and the 64-bit one under wine64 elsewhere, on the same
# installations in one run: a log of 10 "File" entries and a library of 10
# areas (what the run costs before it has anything to do), and a log of
# 10,000 entries with a library of 5,000 areas. Prints each round, the
# medians and their ratio. Beside them, the floor each system sets, timed in
# the same run by bench/delete_floor.cpp: a process that only starts and
# ends, and the same number of files looked up and deleted by the bare
# system calls the "File" step makes; what each run takes above its floor is
# the uninstaller's own part.
#
# Usage: bench/unattended_run.sh      (after scripts/setup.sh)
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
root="$PWD"
source scripts/lib.sh
jobs="${UNINSTALLER_JOBS:-2}"
rounds="${ROUNDS:-3}"
choose_windows_build
win="build-win$windows_bits-release"

bash scripts/build-mingw-deps.sh "$windows_arch" >/dev/null
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DUNINSTALLER_BUILD_TESTS=OFF \
  -DUNINSTALLER_BUILD_BENCH=ON >/dev/null
cmake --build build-release -j"$jobs" --target uninstaller-gtk demo_runfile delete_floor >/dev/null
cmake -S . -B "$win" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-$windows_arch.cmake" \
  -DCMAKE_BUILD_TYPE=MinSizeRel -DUNINSTALLER_BUILD_TESTS=OFF -DUNINSTALLER_BUILD_BENCH=ON >/dev/null
cmake --build "$win" -j"$jobs" --target uninstaller-win32 demo_runfile delete_floor >/dev/null

export WINEPREFIX="$root/$win/wineprefix"
work="$(mktemp -d)"
trap 'end_wine_session; rm -rf "$work"' EXIT
start_wine_session "$work"
# Wine's services, started once, as they are on a running Windows.
"$windows_loader" reg query 'HKLM\Software' >/dev/null 2>&1 || true

now_ms() { date +%s%3N; }

# Prints the milliseconds the program took, started with the rest of the
# arguments, to its end; the removal must have launched its run file.
measure() {
  local folder="$1"
  shift
  local began ended status=0
  began=$(now_ms)
  "$@" </dev/null >/dev/null 2>&1 || status=$?
  ended=$(now_ms)
  [[ $status -eq 0 ]] || { echo "the run ended with status $status" >&2; exit 1; }
  [[ ! -e "$folder/Addon/Uninstall.log" ]] || { echo "the log stayed" >&2; exit 1; }
  echo "$((ended - began))"
}

median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }

# Prints the milliseconds of a whole process that only starts and ends, and
# those delete_floor reports for COUNT files: "START DELETE".
#   floor FOLDER COUNT LOADER...
floor() {
  local folder="$1" count="$2"
  shift 2
  local began ended deleted
  mkdir -p "$folder"
  began=$(now_ms)
  "$@" "$(target_path "$1" "$folder")" 0 </dev/null >/dev/null 2>&1
  ended=$(now_ms)
  deleted=$("$@" "$(target_path "$1" "$folder")" "$count" </dev/null 2>/dev/null | tr -d '\r')
  echo "$((ended - began)) $deleted"
}
# The folder as the program run by LOADER names it.
target_path() { if [[ "$1" == "$windows_loader" ]]; then windows_path "$2"; else echo "$2"; fi; }

for size in "10 10" "10000 5000"; do
  read -r files areas <<<"$size"
  linux=() windows=() linux_start=() linux_delete=() windows_start=() windows_delete=()
  for ((round = 1; round <= rounds; round++)); do
    read -r start deleted <<<"$(floor "$work/floor-linux-$files-$round" "$files" \
      build-release/bin/delete_floor)"
    linux_start+=("$start") linux_delete+=("$deleted")
    read -r start deleted <<<"$(floor "$work/floor-windows-$files-$round" "$files" \
      "$windows_loader" "$win/bin/delete_floor.exe")"
    windows_start+=("$start") windows_delete+=("$deleted")
    folder="$work/linux-$files-$round"
    RUN_FILE="$root/build-release/bin/demo_runfile" \
      python3 bench/lay_out_installation.py "$folder" posix "$files" "$areas"
    cp build-release/bin/Uninstall.run "$folder/Addon/"
    linux+=("$(UNINSTALLER_RUN_RECORD="$folder/run-record.txt" measure "$folder" \
      "$folder/Addon/Uninstall.run" --silent)")

    folder="$work/windows-$files-$round"
    RUN_FILE="$root/$win/bin/demo_runfile.exe" \
      python3 bench/lay_out_installation.py "$folder" windows "$files" "$areas"
    cp "$win/bin/Uninstall.exe" "$folder/Addon/"
    windows+=("$(UNINSTALLER_RUN_RECORD="$(windows_path "$folder/run-record.txt")" measure "$folder" \
      "$windows_loader" "$folder/Addon/Uninstall.exe" /S)")
  done
  l=$(median "${linux[@]}")
  w=$(median "${windows[@]}")
  echo "$files entries, $areas areas: Linux ${linux[*]} ms (median $l);" \
    "$windows_bits-bit under Wine ${windows[*]} ms (median $w); Windows : Linux = $(python3 -c "print(f'{$w / $l:.2f}')")"
  ls_=$(median "${linux_start[@]}") ld=$(median "${linux_delete[@]}")
  ws=$(median "${windows_start[@]}") wd=$(median "${windows_delete[@]}")
  echo "  floor: a process's start and end Linux $ls_ ms, Wine $ws ms; $files files looked up" \
    "and deleted Linux $ld ms, Wine $wd ms"
  echo "  above the floor: Linux $((l - ls_ - ld)) ms, Wine $((w - ws - wd)) ms"
done

#!/usr/bin/env bash
# A whole removal through the real window, from the OK of the confirmation
# box (the moment the box has gone) to the launch of the run file (the last step; the window shows
# Finished right after it): a log of 10,000 "File" entries and a scenery
# library of 5,000 areas with the product's 10 areas near its end. The Linux
# program (Uninstall.run) and the 32-bit Windows program (Uninstall.exe)
# under 32-bit Wine (the 64-bit one under wine64 on a machine that runs no
# 32-bit program), each on a virtual display, three times each, in one run;
# prints the medians and their ratio. The one-second pause between the OK and
# the start of the run is in both figures.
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
# "windows").
lay_out() {
  local folder="$1" style="$2"
  python3 - "$folder" "$style" <<'PYTHON'
import os, sys
folder, style = sys.argv[1], sys.argv[2]
def p(path):
    return "Z:" + path.replace("/", "\\") if style == "windows" else path
os.makedirs(f"{folder}/Addon/files")
os.makedirs(f"{folder}/Sim")
areas = []
for i in range(5000):
    title = "Bench Airfield" if 4980 <= i < 4990 else f"Other product {i}"
    areas.append(f"[Area.{i:04}]\r\nTitle={title}\r\nLocal=Addon Scenery\\Area {i}\r\nLayer={i}\r\nActive=TRUE\r\n\r\n")
with open(f"{folder}/Sim/Scenery.cfg", "w", newline="") as out:
    out.write("[General]\r\nTitle=Scenery Library\r\n\r\n" + "".join(areas))
lines = ["[General]", "Name=Bench Airfield", "[Run]", f"Run-File={p(os.environ['RUN_FILE'])}",
         "[Scenery.cfg]", f"Path={p(folder + '/Sim/Scenery.cfg')}", "1=Bench Airfield", "[File]"]
for i in range(10000):
    name = f"{folder}/Addon/files/file{i:05}.bin"
    open(name, "w").close()
    lines.append(f"{i}={p(name)}")
with open(f"{folder}/Addon/Uninstall.log", "w", newline="") as out:
    out.write("\r\n".join(lines) + "\r\n")
PYTHON
}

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

linux=()
win32=()
for ((round = 1; round <= rounds; round++)); do
  folder="$work/linux-$round"
  RUN_FILE="$root/build-release/bin/demo_runfile" lay_out "$folder" posix
  cp build-release/bin/Uninstall.run "$folder/Addon/"
  RECORD_AS="$folder/run-record.txt" linux+=("$(measure "$folder" "$folder/Addon/Uninstall.run" env)")

  folder="$work/win32-$round"
  RUN_FILE="$root/$win/bin/demo_runfile.exe" lay_out "$folder" windows
  cp "$win/bin/Uninstall.exe" "$folder/Addon/"
  RECORD_AS="$(windows_path "$folder/run-record.txt")" \
    win32+=("$(measure "$folder" "$folder/Addon/Uninstall.exe" "$windows_loader")")
done
python3 - "$windows_bits" "${linux[@]}" -- "${win32[@]}" <<'PYTHON'
import statistics, sys
bits, args = sys.argv[1], sys.argv[2:]
cut = args.index("--")
def pairs(items):
    return [tuple(map(int, item.split())) for item in items]
linux, win32 = pairs(args[:cut]), pairs(args[cut + 1:])
for what, index in (("OK to the log's deletion", 0), ("OK to the run file's start", 1)):
    l = statistics.median(p[index] for p in linux)
    w = statistics.median(p[index] for p in win32)
    print(f"{what}: Linux {[p[index] for p in linux]} ms, median {l:.0f}; "
          f"{bits}-bit under Wine {[p[index] for p in win32]} ms, median {w:.0f}; "
          f"Win32 : Linux = {w / l:.2f}")
PYTHON

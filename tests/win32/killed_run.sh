#!/usr/bin/env bash
# Kills the Windows removal run with SIGKILL at points spread over its
# cleanup of a scenery library of 20,000 areas, and checks that the library
# is never left half-written: each time it is the library as it was, or with
# one or both of the product's areas erased, byte for byte. A second run must
# then complete the removal.
#
# Two kinds of kill points: at every call that changes a file (held by the
# step gate hook library, the contents of a new file written piece by piece
# included), so that a kill inside the library's rewrite is certain; and
# timed, 0 to 15 ms after the first change the cleanup makes beside the
# library.
#
# Usage: killed_run.sh DRIVER.exe STEP_GATE.dll
#   DRIVER.exe     the removal driver of a Windows build (tests/support)
#   STEP_GATE.dll  the hook library that holds each change (tests/e2e/wine),
#                  by its full path: the run loads no library named without one
#   $WINE       the Wine loader for it (default /usr/lib/wine/wine, 32-bit)
#   $WINEPREFIX the prefix to run it in
#   $KILL_POINTS how many kills (default 12)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"

driver="${1:?usage: killed_run.sh DRIVER.exe STEP_GATE.dll}"
gate_library="${2:?usage: killed_run.sh DRIVER.exe STEP_GATE.dll}"
wine="${WINE:-$wine}"
points="${KILL_POINTS:-16}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The original library, the library without the product's own area, and the
# library without both of its areas (the product's and its shared one).
python3 - "$work" <<'PYTHON'
import sys
work = sys.argv[1]
def area(name, title, local):
    return f"[{name}]\r\nTitle={title}\r\nLocal={local}\r\nLayer=9\r\nActive=TRUE\r\n\r\n"
general = "[General]\r\nTitle=Scenery Library\r\nClean_on_Exit=TRUE\r\n\r\n"
before = "".join(area(f"Area.{i:05}", f"Other product {i}", f"Addon Scenery\\Other {i}")
                 for i in range(10000))
product = area("Area.10000", "Kill Test Airfield", "Addon Scenery\\Kill Test Airfield")
middle = "".join(area(f"Area.{i:05}", f"Other product {i}", f"Addon Scenery\\Other {i}")
                 for i in range(10001, 20000))
shared = area("Area.20000", "Kill Test Shared", "Addon Scenery\\Kill Test Shared")
for name, text in (("original", general + before + product + middle + shared),
                   ("partial", general + before + middle + shared),
                   ("expected", general + before + middle)):
    with open(f"{work}/{name}.cfg", "wb") as out:
        out.write(text.encode("ascii"))
PYTHON

# Lays out a fresh installation in $work/$1: Sim/Scenery.cfg and the log,
# whose hook entry loads the step gate (it holds nothing unless asked to).
lay_out() {
  local folder="$work/$1"
  mkdir -p "$folder/Sim" "$folder/Addon" "$folder/gate"
  cp "$work/original.cfg" "$folder/Sim/Scenery.cfg"
  printf '[General]\r\nName=Kill Test\r\n[DLL_RUN]\r\n1=%s@Record@@@\r\n[Scenery.cfg]\r\nPath=%s\r\n1=Kill Test Airfield\r\n[Shared_Scenery.cfg]\r\n1=Kill Test Shared\r\n' \
    "$(windows_path "$gate_library")" "$(windows_path "$folder/Sim/Scenery.cfg")" \
    >"$folder/Addon/Uninstall.log"
}

# Starts the run; it marks the moment its scenery cleanup begins (its first
# report) in $folder/mark. Sets pid to its process id.
pid=""
start() {
  local folder="$work/$1"
  UNINSTALLER_MARK_AT_EVENT=1 UNINSTALLER_MARK_FILE="$(windows_path "$folder/mark")" \
    "$wine" "$driver" "$(windows_path "$folder/Addon")" </dev/null >/dev/null 2>&1 &
  pid=$!
}

wait_for_mark() {
  local folder="$work/$1" tries=0
  until [[ -e "$folder/mark" ]]; do
    ((++tries < 6000)) || { echo "FAIL: the run never reached its scenery cleanup"; exit 1; }
    sleep 0.01
  done
}

now_ms() { date +%s%3N; }

# An undisturbed run first: how long the cleanup takes from the mark to the
# end of the process.
lay_out baseline
start baseline
wait_for_mark baseline
began=$(now_ms)
wait "$pid"
span=$(($(now_ms) - began))
cmp -s "$work/baseline/Sim/Scenery.cfg" "$work/expected.cfg" ||
  { echo "FAIL: an undisturbed run did not clean the library"; exit 1; }
echo "an undisturbed cleanup takes ${span} ms from its start to the end of the process"

failures=0
declare -A landed=()
# Tells what the library is now; a failure when it is none of the three.
check_whole() {
  local library="$1" when="$2"
  state=""
  for candidate in original partial expected; do
    if cmp -s "$library" "$work/$candidate.cfg"; then state=$candidate; break; fi
  done
  if [[ -z "$state" ]]; then
    echo "FAIL: killed $when, the library is half-written ($(stat -c %s "$library") bytes)"
    failures=$((failures + 1))
    return 1
  fi
  landed[$state]=$((${landed[$state]:-0} + 1))
}
# A second run, undisturbed, completes the removal.
check_second_run() {
  local name="$1" when="$2"
  start "$name"
  wait "$pid" || true
  if ! cmp -s "$work/$name/Sim/Scenery.cfg" "$work/expected.cfg"; then
    echo "FAIL: killed $when ($state), a second run did not complete the removal"
    failures=$((failures + 1))
  fi
}

# Kills at the held calls: the n-th change the run makes, for every n until
# a run ends without reaching it.
gated=0
for ((n = 1; n < 100; n++)); do
  name="gate-$n"
  lay_out "$name"
  gate="$work/$name/gate"
  UNINSTALLER_STEP_GATE="$(windows_path "$gate")" UNINSTALLER_STEP_GATE_WRITES=1 start "$name"
  for ((k = 1; k < n; k++)); do
    until [[ -e "$gate/$k.wait" ]] || ! kill -0 "$pid" 2>/dev/null; do sleep 0.01; done
    touch "$gate/$k.go"
  done
  until [[ -e "$gate/$n.wait" ]] || ! kill -0 "$pid" 2>/dev/null; do sleep 0.01; done
  if [[ ! -e "$gate/$n.wait" ]]; then
    wait "$pid" || true
    break
  fi
  held="$(tr -d '\r\n' <"$gate/$n.wait")"
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  gated=$((gated + 1))
  check_whole "$work/$name/Sim/Scenery.cfg" "at change $n ($held)" || continue
  check_second_run "$name" "at change $n ($held)"
done
echo "killed at each of the $gated changes the run makes"
((gated >= 6)) || { echo "FAIL: the run made only $gated changes"; failures=$((failures + 1)); }

for ((i = 0; i < points; i++)); do
  name="kill-$i"
  lay_out "$name"
  library="$work/$name/Sim/Scenery.cfg"
  # The kill is timed from the first change the cleanup makes beside the
  # library (a new file, or a write to the library itself; the backup does
  # not count): i milliseconds after it, so that the kills land before,
  # inside and after the library's rewrite.
  coproc watch { exec inotifywait -m -q -e create -e modify -e moved_to --format '%f' "$work/$name/Sim"; }
  start "$name"
  while read -r -u "${watch[0]}" changed; do
    [[ "$changed" == Backup_of_* ]] || break
  done
  sleep "$(printf '0.%03d' "$i")"
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  kill "$watch_PID" 2>/dev/null || true
  wait "$watch_PID" 2>/dev/null || true
  check_whole "$library" "$i ms into the rewrite" || continue
  check_second_run "$name" "$i ms into the rewrite"
done
echo "library found after the kill: original ${landed[original]:-0}, one area erased ${landed[partial]:-0}, both erased ${landed[expected]:-0}"
printf '%d passed, %d failed\n' "$((gated + points - failures))" "$failures"
((failures == 0))

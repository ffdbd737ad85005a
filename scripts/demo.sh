#!/usr/bin/env bash
# Builds the Linux uninstaller, lays out a demo installation of "My Airfield"
# in a temporary folder (its own registry folder, hook library and run file
# records included), places Uninstall.run beside the installation's
# Uninstall.log and starts the wizard on it.
#   With a display ($DISPLAY set): the wizard opens for you; afterwards the
#     script lists what is left.
#   Without one: the wizard runs on a virtual display (Xvfb), the script walks
#     through every state itself and saves a screenshot of each, then prints
#     the folder with the screenshots.
# Needs no standard input. Everything stays in the temporary folder it prints.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/lib.sh
bash scripts/setup.sh
build="${UNINSTALLER_BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
nice -n 10 cmake --build "$build" -j"${UNINSTALLER_JOBS:-2}" \
  --target uninstaller-gtk demo-layout demo_steps
bin="$(pwd)/$build/bin"

work="$(mktemp -d "${TMPDIR:-/tmp}/uninstaller-demo.XXXXXX")"
mkdir -p "$work/installation" "$work/temp"
export UNINSTALLER_REGISTRY_ROOT="$work/registry/HKEY_LOCAL_MACHINE"
export UNINSTALLER_HOOK_RECORD="$work/hook-record.txt"
export UNINSTALLER_RUN_RECORD="$work/run-record.txt"
mkdir -p "$UNINSTALLER_REGISTRY_ROOT"
eval "$("$bin/demo-layout" "$work/installation")"
cp "$bin/Uninstall.run" "$PROGRAM_FOLDER"
# The self-removal script goes to the temporary folder; keep it in view.
export TMPDIR="$work/temp"

listing() {
  echo "What is in $work/installation now:"
  (cd "$work/installation" && find . -mindepth 1 | sort | sed 's|^\./|  |')
  echo "Registry key $REGISTRY_KEY: $([[ -d "$UNINSTALLER_REGISTRY_ROOT/${REGISTRY_KEY//\\//}" ]] && echo present || echo gone)"
  [[ -f "$UNINSTALLER_HOOK_RECORD" ]] && { echo "The hook was called with:"; sed 's/^/  /' "$UNINSTALLER_HOOK_RECORD"; }
  [[ -f "$UNINSTALLER_RUN_RECORD" ]] && { echo "The run file was started with:"; sed 's/^/  /' "$UNINSTALLER_RUN_RECORD"; }
  return 0
}

echo "Demo installation in $work/installation; the uninstaller is $PROGRAM_PATH"
listing

if [[ -n "${DISPLAY:-}" ]]; then
  echo "Starting the wizard on $DISPLAY ..."
  "$PROGRAM_PATH" </dev/null || true
  sleep 1  # the self-removal script runs on after the program has ended
  listing
  exit 0
fi

# --- no display: a virtual one, and a walk through every state -------------
shots="$work/screenshots"
mkdir -p "$shots"
wizard_pid=""
cleanup() {
  [[ -n "$wizard_pid" ]] && kill "$wizard_pid" 2>/dev/null || true
  stop_xvfb
}
trap cleanup EXIT
start_xvfb "$work"

# Slowed down, so that the screenshots catch the run at work: every deletion
# in the installation waits a moment.
LD_PRELOAD="$bin/demo_steps.so" UNINSTALLER_STEP_DELAY_MS=300 \
  UNINSTALLER_STEP_PREFIX="$work/installation/:$UNINSTALLER_REGISTRY_ROOT/" \
  "$PROGRAM_PATH" </dev/null >"$work/wizard.log" 2>&1 &
wizard_pid=$!

wait_for_window() {  # name, then prints its id
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 | grep . && return 0
    sleep 0.1
  done
  echo "demo.sh: no window \"$1\"" >&2
  return 1
}
window="$(wait_for_window "Uninstaller by brenwick")"
eval "$(xdotool getwindowgeometry --shell "$window")"
left=$X top=$Y width=$WIDTH height=$HEIGHT
shot() {  # name [extra height below the window]
  import -window root -crop "${width}x$((height + ${2:-0}))+$left+$top" +repage "$shots/$1.png"
  echo "  $shots/$1.png"
}
park() { xdotool mousemove 1 1 sleep 0.2; }
at() { xdotool mousemove --window "$window" "$1" "$2" sleep 0.1; }

echo "Walking through the wizard on the virtual display $DISPLAY:"
sleep 0.5
park; shot 1-ready
at 480 470; at 493 475; sleep 1.5; shot 2-hint-of-next 60
at 493 475; xdotool click 1
wait_for_window "Information" >/dev/null
sleep 0.3; shot 3-confirmation
box="$(wait_for_window "Information")"
xdotool windowfocus --sync "$box" key Return
park; shot 4-waiting-second
sleep 1.5; shot 5-removing
sleep 1.5; shot 6-removing
for _ in $(seq 200); do [[ -f "$LOG_PATH" ]] || break; sleep 0.1; done
sleep 1; shot 7-finished
at 613 475; xdotool click 1
for _ in $(seq 100); do kill -0 "$wizard_pid" 2>/dev/null || break; sleep 0.1; done
wizard_pid=""
sleep 1
echo "After \"Finish\" the wizard has ended and removed itself:"
listing
echo
echo "Screenshots of every state: $shots"

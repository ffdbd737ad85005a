#!/usr/bin/env bash
# Runs the end-to-end tests of the Linux wizard: builds the program and the
# test program, starts a virtual display (Xvfb) on a free display number,
# runs the tests on it and stops it again. Needs no standard input and no
# display of its own. Exits non-zero when a test fails.
#
# Environment:
#   UNINSTALLER_BUILD_DIR      build folder (default: build)
#   UNINSTALLER_E2E_ARTEFACTS  where the screenshots go
#                              (default: <build folder>/e2e-artefacts)
#   UNINSTALLER_JOBS           parallel build jobs (default: 2)
# Arguments go to the test program (e.g. --gtest_filter=...).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"
build="${UNINSTALLER_BUILD_DIR:-build}"
artefacts="${UNINSTALLER_E2E_ARTEFACTS:-$root/$build/e2e-artefacts}"

for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "run_linux.sh: $tool is missing (scripts/setup.sh installs it)" >&2; exit 2; }
done

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
nice -n 10 cmake --build "$build" -j"${UNINSTALLER_JOBS:-2}" --target wizard_e2e

rm -rf "$artefacts"
mkdir -p "$artefacts"
work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  if [[ -n "$xvfb_pid" ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display number itself and writes it to the descriptor.
# Without -noreset it resets whenever its last client leaves, and a program
# starting just then cannot connect.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" </dev/null \
  >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s "$work/display" ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
  sleep 0.1
done
[[ -s "$work/display" ]] || { echo "run_linux.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"
echo "Xvfb on $DISPLAY; screenshots in $artefacts"

# The tests must not see a session's settings or accessibility bus.
export NO_AT_BRIDGE=1
export UNINSTALLER_E2E_ARTEFACTS="$artefacts"
"$build/bin/wizard_e2e" "$@" </dev/null

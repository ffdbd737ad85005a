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
source scripts/lib.sh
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
cleanup() {
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT

start_xvfb "$work"
echo "Xvfb on $DISPLAY; screenshots in $artefacts"

export UNINSTALLER_E2E_ARTEFACTS="$artefacts"
"$build/bin/wizard_e2e" "$@" </dev/null

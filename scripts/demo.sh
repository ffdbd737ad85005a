#!/usr/bin/env bash
# Runs the removal on a demonstration installation in a temporary folder and
# prints every status text and progress position as it comes.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build -j"${UNINSTALLER_JOBS:-2}" --target uninstaller-demo
build/bin/uninstaller-demo

#!/usr/bin/env bash
# Runs every test of the project, after installing what they need, once the
# C and C++ files are found formatted as .clang-format says:
#   1. the native build (Debug, with the benchmarks built) and its tests;
#   2. the same tests built with AddressSanitizer and UndefinedBehaviorSanitizer,
#      then in a Release build;
#   3. the fuzz target of the profile parser, briefly;
#   4. the end-to-end tests of the Linux wizard on a virtual display;
#   5. the Windows builds (32-bit product and tests, 64-bit tests) and the
#      tests under Wine, the 32-bit program under 32-bit Wine;
#   6. the end-to-end tests of the Windows wizard under Wine.
# On a machine whose kernel runs no 32-bit program, the 64-bit build stands
# in for the 32-bit one in 5 and 6, under wine64 (scripts/lib.sh,
# choose_windows_build); the output says which build was tested.
# Needs no standard input. FUZZ_SECONDS sets the fuzzing time (default 30).
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/lib.sh
jobs="${UNINSTALLER_JOBS:-2}"

step "packages"
bash scripts/setup.sh

step "formatting"
bash scripts/check-format.sh

step "native build and tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DUNINSTALLER_BUILD_BENCH=ON >/dev/null
nice -n 10 cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure

step "tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DUNINSTALLER_SANITIZE=ON >/dev/null
nice -n 10 cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure

step "the tests in a Release build"
# An optimiser may delete what a test relies on unoptimised (a fixture's
# deliberate crash, an uninitialised value that happens to be zero): the
# same tests once more, built as users get them.
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
nice -n 10 cmake --build build-release -j"$jobs"
ctest --test-dir build-release --output-on-failure

step "system calls per listed path, under strace"
python3 bench/calls_per_entry.py linux build-release/bin/Uninstall.run 50
python3 bench/calls_per_entry.py preview build-release/bin/uninstall-preview 200

step "fuzzing the profile parser"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUNINSTALLER_BUILD_TESTS=OFF -DUNINSTALLER_BUILD_FUZZ=ON >/dev/null
nice -n 10 cmake --build build-fuzz -j"$jobs" --target profile_fuzz
mkdir -p build-fuzz/corpus
# A finding is shown whole (the input, base64, and where it broke) and kept
# under build-fuzz/ so the run that found it can be replayed.
if build-fuzz/bin/profile_fuzz -max_total_time="${FUZZ_SECONDS:-30}" -print_final_stats=1 \
  -artifact_prefix=build-fuzz/ build-fuzz/corpus fuzz/corpus >build-fuzz/last-run.txt 2>&1; then
  tail -n 3 build-fuzz/last-run.txt
else
  status=$?
  grep -v '^#[0-9]' build-fuzz/last-run.txt | tail -n 80
  exit "$status"
fi

step "end-to-end tests of the Linux wizard on a virtual display"
bash tests/e2e/run_linux.sh

step "Windows builds and the tests under Wine"
choose_windows_build
bash scripts/test-windows.sh

step "end-to-end tests of the Windows wizard under Wine"
bash tests/e2e/run_wine.sh

echo
echo "All tests passed; the Windows program tested under Wine was the $windows_bits-bit build."

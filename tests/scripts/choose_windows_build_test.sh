#!/usr/bin/env bash
# The choice of the Windows build that runs under Wine (scripts/lib.sh,
# choose_windows_build), with stand-ins for Wine's 32-bit loader: a program
# the kernel refuses as one it cannot run (as a kernel without 32-bit
# support refuses every i386 program), a loader that is missing or fails,
# and one that runs.
set -uo pipefail
lib="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/lib.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# An ELF header for a machine no kernel here knows (e_machine 0x9999):
# execve answers ENOEXEC, as for an i386 program on a kernel without 32-bit
# support.
python3 - "$work/foreign" <<'PYTHON'
import struct, sys
header = b"\x7fELF" + bytes([2, 1, 1]) + bytes(9)
header += struct.pack("<HHIQQQIHHHHHH", 2, 0x9999, 1, 0x400000, 64, 0, 0, 64, 56, 0, 64, 0, 0)
with open(sys.argv[1], "wb") as out:
    out.write(header + bytes(64))
PYTHON
chmod +x "$work/foreign"
printf '#!/bin/sh\necho "wine-9.0"\n' >"$work/runs" && chmod +x "$work/runs"
printf '#!/bin/sh\necho "no prefix" >&2\nexit 1\n' >"$work/fails" && chmod +x "$work/fails"

passed=0 failed=0
# row NAME LOADER PRESET_BITS EXPECTED_STATUS EXPECTED_BITS EXPECTED_TEXT
row() {
  local name="$1" loader="$2" preset="$3" want_status="$4" want_bits="$5" want_text="$6"
  local output status
  output=$(env -u UNINSTALLER_WINDOWS_BITS ${preset:+UNINSTALLER_WINDOWS_BITS=$preset} \
    UNINSTALLER_WINE32_LOADER="$loader" bash -c '
      source "$1"
      choose_windows_build || exit $?
      echo "bits=$windows_bits arch=$windows_arch loader=$windows_loader exported=$UNINSTALLER_WINDOWS_BITS"
    ' _ "$lib" 2>&1)
  status=$?
  local problem=""
  if [[ $want_status == 0 && $status -ne 0 ]] || [[ $want_status != 0 && $status -eq 0 ]]; then
    problem="exit status $status"
  elif [[ -n $want_bits ]] && ! grep -q "bits=$want_bits arch=" <<<"$output"; then
    problem="not the $want_bits-bit build"
  elif [[ $want_bits == 64 ]] && ! grep -q "loader=/usr/lib/wine/wine64 exported=64" <<<"$output"; then
    problem="not wine64, or the choice not exported"
  elif [[ -n $want_text ]] && ! grep -qF "$want_text" <<<"$output"; then
    problem="no \"$want_text\" in the output"
  elif [[ $want_bits == 32 ]] && grep -q "stands in" <<<"$output"; then
    problem="a loader that runs announced as refused"
  fi
  if [[ -n $problem ]]; then
    echo "FAILED  $name: $problem; output:"
    sed 's/^/    /' <<<"$output"
    failed=$((failed + 1))
  else
    echo "ok      $name"
    passed=$((passed + 1))
  fi
}

row "a loader the kernel refuses: the 64-bit build, said in one line" \
  "$work/foreign" "" 0 64 "Exec format error): the 64-bit Windows build stands in"
row "a loader that runs: the 32-bit build under it" "$work/runs" "" 0 32 "bits=32 arch=i686 loader=$work/runs"
row "a missing loader fails" "$work/missing" "" 1 "" "Wine's 32-bit loader failed"
row "a loader that fails fails" "$work/fails" "" 1 "" "exit status 1: no prefix"
row "a choice made before is kept without asking" "$work/missing" 64 0 64 ""
row "a choice that is no build fails" "$work/runs" 16 1 "" "must be 32 or 64"

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]

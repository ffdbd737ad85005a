#!/usr/bin/env bash
# Reads a Windows program's headers and import table and checks that it can
# be trusted by inspection: a 32-bit (i386) PE program for the GUI subsystem
# that imports every Windows call the uninstaller makes in its 8-bit ("A")
# form and none of them in the wide ("W") form, needs no MinGW runtime DLL
# beside it, and carries no manifest resource. The one exception is the
# program's own path, read in the wide form so that a folder the code page
# cannot hold is found by its short name.
#
# Usage: inspect_pe.sh [--without-window-calls] PROGRAM.exe
#   --without-window-calls  the program has no wizard window (a probe), so the
#                           window's calls are not required
set -euo pipefail

window_calls=(ReleaseCapture SendMessageA MessageBoxA)
platform_calls=(
  CreateFileA ReadFile WriteFile FlushFileBuffers MoveFileExA
  FindFirstFileA GetFileAttributesA SetFileAttributesA DeleteFileA MoveFileA
  GetTempPathA GetTempFileNameA SetCurrentDirectoryA
  RegOpenKeyExA RegQueryInfoKeyA RegEnumKeyExA RegDeleteKeyA RegCloseKey
  SHFileOperationA ShellExecuteA
  LoadLibraryA GetProcAddress FreeLibrary
  WinExec ExitProcess
)
# Read in the wide form on purpose; their 8-bit forms are never imported.
wide_calls=(GetModuleFileNameW)

with_window=1
if [[ "${1:-}" == --without-window-calls ]]; then
  with_window=0
  shift
fi
program="${1:?usage: inspect_pe.sh [--without-window-calls] PROGRAM.exe}"
objdump="${OBJDUMP:-i686-w64-mingw32-objdump}"

required=("${platform_calls[@]}" "${wide_calls[@]}")
if ((with_window)); then required+=("${window_calls[@]}"); fi
# Also checked when not required: a window call never comes in its W form.
all_calls=("${platform_calls[@]}" "${window_calls[@]}")

headers="$("$objdump" -f "$program")"
private="$("$objdump" -p "$program")"

failures=0
passes=0
check() {
  local what="$1"
  shift
  if "$@"; then
    passes=$((passes + 1))
  else
    printf 'FAIL: %s\n' "$what"
    failures=$((failures + 1))
  fi
}

# "DLL|Function" for every import.
imports="$(awk '
  /^[[:space:]]*DLL Name:/ { dll = $3; next }
  /^[[:space:]]*$/ { dll = "" }
  dll != "" && /^[[:space:]]*[0-9a-f]+[[:space:]]+[0-9]+[[:space:]]+[A-Za-z_]/ { print dll "|" $3 }
' <<<"$private")"
dlls="$(sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p' <<<"$private")"

imported() { grep -qx "[^|]*|$1" <<<"$imports"; }
not_imported() { ! imported "$1"; }
no_runtime_dll() { ! grep -qiE '^(libstdc\+\+|libgcc|libwinpthread)' <<<"$dlls"; }
# Resource types sit one level below the root of the resource tree; type 24
# (0x18) is RT_MANIFEST.
no_manifest() { ! grep -qE '^[0-9a-f]+   Entry: ID: 0x0*18,' <<<"$private"; }

check "PE32 for i386 ($program)" grep -q 'file format pei-i386' <<<"$headers"
check "i386 architecture" grep -qE 'architecture: i386([^:]|$)' <<<"$headers"
check "GUI subsystem" grep -qE '^Subsystem[[:space:]]+0+2[[:space:]]+\(Windows GUI\)' <<<"$private"
for call in "${required[@]}"; do
  check "$call is imported" imported "$call"
done
for call in "${wide_calls[@]}"; do
  check "${call%W}A is not imported" not_imported "${call%W}A"
done
for call in "${all_calls[@]}"; do
  if [[ "$call" == *A ]]; then
    check "${call%A}W is not imported" not_imported "${call%A}W"
  fi
done
check "no MinGW runtime DLL is imported (imports: $(tr '\n' ' ' <<<"$dlls"))" no_runtime_dll
check "no manifest resource" no_manifest

printf '%d passed, %d failed\n' "$passes" "$failures"
((failures == 0))

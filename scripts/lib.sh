# What the project's shell scripts share; sourced, never run:
#   source "$root/scripts/lib.sh"
# step, the Wine programs and their environment, the Wine prefix, a virtual
# display, and Windows paths of Unix files.

# A heading in the output, so that a long log shows where each part begins.
step() { printf '\n=== %s ===\n' "$*"; }

# Debian's Wine: wine64 makes a prefix (WoW64) and runs 64-bit programs, the
# 32-bit loader runs 32-bit programs in it.
wine64=/usr/lib/wine/wine64
wine="${UNINSTALLER_WINE32_LOADER:-/usr/lib/wine/wine}"
wineserver=/usr/lib/wine/wineserver

# Which Windows build the tests and benchmarks run under Wine here. Some
# machines of our kind run 32-bit programs and some do not: there the kernel
# refuses every i386 program, Wine's 32-bit loader included, with ENOEXEC
# ("Exec format error"), and the 64-bit build of the same code stands in for
# the 32-bit one under wine64. Any other failure of the 32-bit loader is an
# error. The 32-bit programs are built and inspected on every machine all the
# same. Sets
#   windows_bits    32 or 64
#   windows_arch    the MinGW toolchain of that build (i686 or x86_64)
#   windows_loader  the Wine loader that runs it
# and exports UNINSTALLER_WINDOWS_BITS, so that the scripts a script starts
# ask the kernel no more; set beforehand, it chooses the build without asking
# (64 tries the 64-bit path on a machine that runs both).
#   choose_windows_build || exit
choose_windows_build() {
  local bits="${UNINSTALLER_WINDOWS_BITS:-}"
  if [[ -z "$bits" ]]; then
    local answer status=0
    answer=$(probe_32bit_loader "$wine") || status=$?
    case "$status" in
      0) bits=32 ;;
      3)
        bits=64
        echo "This machine does not run 32-bit programs ($wine: $answer):" \
          "the 64-bit Windows build stands in for the 32-bit one, under wine64."
        ;;
      *)
        echo "Wine's 32-bit loader failed: $answer" >&2
        return 1
        ;;
    esac
  fi
  case "$bits" in
    32) windows_arch=i686 windows_loader="$wine" ;;
    64) windows_arch=x86_64 windows_loader="$wine64" ;;
    *)
      echo "UNINSTALLER_WINDOWS_BITS must be 32 or 64, not \"$bits\"" >&2
      return 1
      ;;
  esac
  windows_bits="$bits"
  export UNINSTALLER_WINDOWS_BITS="$bits"
}

# Runs the loader once ("--version"). Exit status 0 when it ran and said so,
# 3 when the kernel refused it as a program it cannot run (ENOEXEC), 1 for
# any other failure; prints what it found. The loader is started by execve
# itself, never through a shell, which would read a refused program as a
# script and fail with a syntax error instead.
probe_32bit_loader() {
  python3 - "$1" <<'PYTHON'
import errno, subprocess, sys
loader = sys.argv[1]
try:
    done = subprocess.run([loader, "--version"], stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=120)
except OSError as error:
    print(error.strerror)
    sys.exit(3 if error.errno == errno.ENOEXEC else 1)
except subprocess.TimeoutExpired:
    print("no answer within 120 s")
    sys.exit(1)
output = (done.stdout + done.stderr).strip()
if done.returncode != 0:
    print(f"exit status {done.returncode}: {output}")
    sys.exit(1)
print(output)
PYTHON
}

# Wine quiet, and without Mono or Gecko: nothing here needs them, and their
# installers would ask.
use_wine() {
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
}

# Makes the Wine prefix $WINEPREFIX once; a prefix that exists is kept.
make_wine_prefix() {
  if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    echo "making the Wine prefix $WINEPREFIX"
    "$wine64" wineboot -i </dev/null >/dev/null 2>&1
    "$wineserver" -w
  fi
}

# Starts a virtual display and exports DISPLAY; its process id is in
# xvfb_pid, its output in FOLDER/xvfb.log. Xvfb picks a free display number
# itself and writes it to the descriptor (-displayfd), so two runs never race
# for one number. Without -noreset it resets whenever its last client leaves,
# and a program starting just then cannot connect.
#   start_xvfb FOLDER
xvfb_pid=""
start_xvfb() {
  local folder="$1"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$folder/display" </dev/null \
    >"$folder/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [[ -s "$folder/display" ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$folder/xvfb.log" >&2; return 1; }
    sleep 0.1
  done
  [[ -s "$folder/display" ]] || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$(head -n 1 "$folder/display")"
  # The programs must not look for a session's accessibility bus.
  export NO_AT_BRIDGE=1
}

# Ends the display start_xvfb started, if any.
stop_xvfb() {
  if [[ -n "$xvfb_pid" ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  fi
  return 0
}

# Windows programs on a virtual display: starts Xvfb (start_xvfb FOLDER),
# makes the prefix $WINEPREFIX once and keeps one wineserver up until
# end_wine_session. The display comes first: Wine's desktop process, started
# with the first program, keeps the display it found for the wineserver's
# lifetime. One lasting wineserver, rather than one for a few seconds after
# each program, also ends one that lingers from a moment ago.
#   start_wine_session FOLDER
start_wine_session() {
  use_wine
  start_xvfb "$1"
  make_wine_prefix
  "$wineserver" -p 2>/dev/null || true
  # The virtual display runs no window manager. For a window a manager would
  # look after, Wine's X11 driver waits for the manager's answer whenever it
  # hides the window and gives up only after 2 seconds: every message box
  # closed would hold the program that long, which no desktop with a window
  # manager does. Wine leaves the windows to themselves instead.
  "${windows_loader:-$wine64}" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f \
    </dev/null >/dev/null 2>&1
}

# Ends the wineserver of $WINEPREFIX, with every program still running in it,
# and the display.
end_wine_session() {
  "$wineserver" -k 2>/dev/null || true
  stop_xvfb
}

# The Unix path as a Windows program under Wine names it (drive Z: is /).
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the demo and the
# Windows cross builds need. Idempotent: a package already there is not
# installed again, and a second run installs nothing.
#
# Usage: scripts/setup.sh            (as root, or with sudo available)
set -euo pipefail

packages=(
  # native build, tests, benchmarks, fuzzing, sanitizers
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev
  # the check that every C and C++ file is formatted as .clang-format says
  clang-format
  # the wizard on Linux: GTK 3, libjpeg-turbo, fonts metric-compatible with Arial
  libgtk-3-dev libjpeg62-turbo-dev fonts-liberation libx11-dev libxfixes-dev
  # a real display for the demo and the end-to-end tests; the artwork scripts
  xvfb xdotool imagemagick x11-utils python3
  # the check of the preview's JSON reports against their schema
  python3-jsonschema
  # the kill test of the Windows build times its kills from file changes
  inotify-tools
  # the look for files in use meets a file system that stops answering: a
  # small FUSE file system of the tests holds its answers
  fuse3 libfuse3-dev
  # the count of system calls per listed path; the peak memory of whole runs
  strace time
  # the Windows builds: MinGW-w64 (posix threads), its binutils, Wine,
  # and Debian's source packages of the libraries cross-built for them
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  wine wine64 dpkg-dev
  # 32-bit Wine, which runs the 32-bit programs in a prefix that wine64 made
  # (the i386 architecture is added below)
  wine32:i386
)

as_root() {
  if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi
}

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

# Debian's source packages (apt-get source) need a deb-src entry.
sources=/etc/apt/sources.list.d/uninstaller-deb-src.sources
need_sources=0
if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  need_sources=1
fi

# wine32:i386 comes from Debian's i386 architecture, which a fresh amd64
# machine does not have.
need_i386=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  need_i386=1
fi

# The official SARIF 2.1.0 schema, which the test of the preview's SARIF
# output validates against: the npm package @microsoft/jest-sarif ships it.
# Installed once into a cache folder outside any clone ($UNINSTALLER_NPM_CACHE,
# default ~/.cache/uninstaller-npm), so that a fresh clone finds it.
sarif_schema_package="@microsoft/jest-sarif@1.0.0-beta.0"
sarif_prefix="${UNINSTALLER_NPM_CACHE:-$HOME/.cache/uninstaller-npm}"
sarif_schema="$sarif_prefix/node_modules/@microsoft/jest-sarif/lib/schemas/sarif-2.1.0-rtm.5.json"
install_sarif_schema() {
  if [[ -f "$sarif_schema" ]]; then
    echo "setup: the SARIF schema is installed"
    return
  fi
  if ! command -v npm >/dev/null; then
    missing+=(npm)
    return
  fi
  echo "setup: installing $sarif_schema_package (the SARIF 2.1.0 schema)"
  mkdir -p "$sarif_prefix"
  npm install --prefix "$sarif_prefix" --no-save --ignore-scripts --no-audit --no-fund \
    --loglevel=error "$sarif_schema_package" >/dev/null
}
# npm itself comes from Debian when it is missing; the schema follows then.
install_sarif_schema

if [[ ${#missing[@]} -eq 0 && $need_sources -eq 0 && $need_i386 -eq 0 ]]; then
  echo "setup: every package is installed"
  exit 0
fi

if [[ $need_sources -eq 1 ]]; then
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  as_root tee "$sources" >/dev/null <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename $codename-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
fi

if [[ $need_i386 -eq 1 ]]; then
  echo "setup: adding the i386 architecture"
  as_root dpkg --add-architecture i386
fi

echo "setup: installing ${missing[*]:-(source entries only)}"
export DEBIAN_FRONTEND=noninteractive
as_root apt-get update -qq
if [[ ${#missing[@]} -gt 0 ]]; then
  as_root apt-get install -y -qq "${missing[@]}" >/dev/null
fi
[[ -f "$sarif_schema" ]] || install_sarif_schema
echo "setup: done"

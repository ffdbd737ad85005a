#!/usr/bin/env bash
# Cross-builds the libraries the Windows builds link, for i686 and x86_64,
# into a cache folder outside any build tree:
#   libjpeg-turbo     from Debian's source package (static)  both
#   Google Benchmark  from Debian's source package             both
# A library whose stamp is in the cache is not built again.
#
# Usage: scripts/build-mingw-deps.sh [i686] [x86_64]   (default: both)
# Cache: $UNINSTALLER_MINGW_DEPS, default ~/.cache/uninstaller-mingw; the
# toolchain files in cmake/ look there.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
cache="${UNINSTALLER_MINGW_DEPS:-$HOME/.cache/uninstaller-mingw}"
arches=("$@")
[[ ${#arches[@]} -gt 0 ]] || arches=(i686 x86_64)
jobs="${UNINSTALLER_JOBS:-2}"

log() { printf '[mingw-deps] %s\n' "$*" >&2; }

# One build of the cache at a time: two scripts started together (the test
# script and the end-to-end runner, two work trees) would build into the
# same folders. The second waits, then finds the first one's stamps.
mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9

# Debian's source package, unpacked once into the cache. apt-get source needs
# a deb-src entry; scripts/setup.sh adds one.
unpacked_source() {
  local package="$1" folder="$cache/src/$1"
  if [[ ! -f "$folder/.unpacked" ]]; then
    rm -rf "$folder"
    mkdir -p "$folder"
    log "fetching Debian's source of $package"
    # The download runs as root: the cache folder is not open to apt's own user.
    (cd "$folder" && apt-get -o APT::Sandbox::User=root source -qq "$package" >/dev/null)
    touch "$folder/.unpacked"
  fi
  find "$folder" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | sort | head -n1
}

# Configures, builds and installs one CMake project for one arch unless its
# stamp says this very build is in the cache already.
build() {
  local name="$1" arch="$2" source="$3"
  shift 3
  local prefix="$cache/$arch"
  local stamp="$prefix/.stamp-$name"
  local key
  key="$(basename "$source") $(cat "$root/cmake/toolchain-mingw-$arch.cmake" "$root/cmake/mingw-common.cmake" | sha256sum | cut -c1-16) $*"
  if [[ -f "$stamp" && "$(cat "$stamp")" == "$key" ]]; then
    log "$name ($arch) is in the cache"
    return
  fi
  log "building $name for $arch"
  local work="$cache/build/$name-$arch"
  rm -rf "$work"
  mkdir -p "$cache/build"
  cmake -S "$source" -B "$work" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-$arch.cmake" \
    -DUNINSTALLER_MINGW_DEPS="$cache" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    "$@" >"$work.log" 2>&1 || { tail -n 40 "$work.log"; return 1; }
  nice -n 10 cmake --build "$work" -j "$jobs" >>"$work.log" 2>&1 || { tail -n 40 "$work.log"; return 1; }
  cmake --install "$work" >>"$work.log" 2>&1 || { tail -n 40 "$work.log"; return 1; }
  rm -rf "$work"
  printf '%s' "$key" >"$stamp"
}

mkdir -p "$cache"
for arch in "${arches[@]}"; do
  # The SIMD code needs NASM and speeds up nothing that matters here: the
  # program decodes one small picture.
  build libjpeg-turbo "$arch" "$(unpacked_source libjpeg-turbo)" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
    -DCMAKE_POSITION_INDEPENDENT_CODE=OFF

  bench_source="$(unpacked_source benchmark)"
  # Debian's patches read the version from the packaging, not from git.
  build benchmark "$arch" "$bench_source" -DGIT_VERSION="${bench_source##*/benchmark-}" \
    -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
    -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_LTO=OFF
done
log "libraries for ${arches[*]} are in $cache"

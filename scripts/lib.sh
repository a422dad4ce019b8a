# Shared steps of the project's scripts (sourced).

# Debian packages the builds and tests need.
UPDECK_PACKAGES=(cmake ninja-build g++ g++-mingw-w64-x86-64-posix wine wine64 xvfb googletest libgtest-dev
                 libmbedtls-dev x11-apps imagemagick openssl dpkg-dev fonts-crosextra-carlito nlohmann-json3-dev
                 pkg-config libusb-1.0-0-dev libumockdev-dev umockdev
                 clang libclang-rt-14-dev)  # clang and libFuzzer: scripts/fuzz.sh

ensure_packages() {
  local missing=()
  for p in "${UPDECK_PACKAGES[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}" >&2
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq && $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

configure_native() {
  [ -f build/native/build.ninja ] && return 0
  cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=Debug -DUPDECK_SANITIZE=ON -DUPDECK_WERROR=ON
}

configure_windows() {
  [ -f build/windows/build.ninja ] && grep -q "^UPDECK_MBEDTLS_ROOT:PATH=$UPDECK_MBEDTLS_WIN\$" build/windows/CMakeCache.txt \
    && return 0
  cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release -DUPDECK_WERROR=ON \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DUPDECK_MBEDTLS_ROOT:PATH="$UPDECK_MBEDTLS_WIN"
}

# mbedTLS for the Windows build: Debian's source package of mbedtls, cross-compiled with the
# MinGW-w64 toolchain and installed to build/deps/mbedtls-win, which later runs reuse.
UPDECK_MBEDTLS_WIN="$here/build/deps/mbedtls-win"
build_mbedtls_windows() {
  [ -f "$UPDECK_MBEDTLS_WIN/lib/libmbedcrypto.a" ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  # Source packages need a deb-src entry: a copy of the Debian entry with Types: deb-src.
  if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
    awk 'BEGIN{RS="";ORS="\n\n"} /URIs:[^\n]*debian/ && /Types: deb/ {sub(/Types: deb/,"Types: deb-src"); print}' \
      /etc/apt/sources.list.d/debian.sources | $sudo tee /etc/apt/sources.list.d/updeck-deb-src.sources >/dev/null
    $sudo apt-get update -qq || return 1
  fi
  local src="$here/build/deps/mbedtls-source"
  rm -rf "$src" && mkdir -p "$src"
  (cd "$src" && apt-get source -qq mbedtls >/dev/null 2>&1) || { echo "apt-get source mbedtls failed" >&2; return 1; }
  local dir
  dir=$(find "$src" -mindepth 1 -maxdepth 1 -type d -name 'mbedtls-*' | head -n 1)
  [ -n "$dir" ] || return 1
  cmake -S "$dir" -B "$src/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" -DCMAKE_INSTALL_PREFIX="$UPDECK_MBEDTLS_WIN" \
    -DENABLE_TESTING=OFF -DENABLE_PROGRAMS=OFF -DUSE_SHARED_MBEDTLS_LIBRARY=OFF -DUSE_STATIC_MBEDTLS_LIBRARY=ON \
    -DMBEDTLS_FATAL_WARNINGS=OFF >/dev/null &&
    cmake --build "$src/build" -j "${jobs:-2}" >/dev/null && cmake --install "$src/build" >/dev/null || return 1
  rm -rf "$src"
}

# A fresh Wine prefix inside the build folder, and one wineserver kept alive for the run. The
# window's tests get an X display of their own (Xvfb on a free display number); Wine draws
# the window frames itself there (no window manager to wait for) and shows "Calibri" with
# the metric-compatible Carlito.
start_wine() {
  export WINEPREFIX="$here/build/windows/wineprefix"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  start_xvfb
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >/dev/null 2>&1 || wine wineboot -i >/dev/null 2>&1
  fi
  wineserver -p >/dev/null 2>&1 || true
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 </dev/null
  wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Calibri /d Carlito /f >/dev/null 2>&1 </dev/null
}

stop_wine() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "${UPDECK_XVFB_PID:-}" ] && kill "$UPDECK_XVFB_PID" 2>/dev/null
  UPDECK_XVFB_PID=""
}

start_xvfb() {
  local number_file
  number_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
  UPDECK_XVFB_PID=$!
  for _ in $(seq 100); do
    [ -s "$number_file" ] && break
    sleep 0.1
  done
  export DISPLAY=":$(head -n 1 "$number_file")"
  rm -f "$number_file"
}

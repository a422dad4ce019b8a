# Shared steps of the project's scripts (sourced).

# Debian packages the builds and tests need.
UPDECK_PACKAGES=(cmake ninja-build g++ g++-mingw-w64-x86-64-posix wine wine64 xvfb googletest libgtest-dev
                 libmbedtls-dev x11-apps imagemagick)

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
  [ -f build/windows/build.ninja ] && return 0
  cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release -DUPDECK_WERROR=ON \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
}

# A fresh Wine prefix inside the build folder, and one wineserver kept alive for the run.
start_wine() {
  export WINEPREFIX="$here/build/windows/wineprefix"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >/dev/null 2>&1 || wine wineboot -i >/dev/null 2>&1
  fi
  wineserver -p >/dev/null 2>&1 || true
}

stop_wine() {
  wineserver -k >/dev/null 2>&1 || true
}

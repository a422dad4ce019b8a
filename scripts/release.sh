#!/usr/bin/env bash
# Builds the release trees, makes the release packages and checks them.
#   bash scripts/release.sh            Linux (.deb, .tar.gz) and Windows (.zip)
#   bash scripts/release.sh --linux    Linux only
#   bash scripts/release.sh --windows  Windows only
# Settings from the environment:
#   UPDECK_PUBLIC_KEY_PEM  the maker's public key built into the programs (default: each
#                          release tree makes its own development key, fit only for trying)
#   UPDECK_DRIVER_IMAGE    the proxy driver's signed x64 image carried by Zorlet.dll
#   UPDECK_SIGNING_KEY     the private key matching UPDECK_PUBLIC_KEY_PEM, for the check's demo
#                          package (needed only with UPDECK_PUBLIC_KEY_PEM)
#   UPDECK_RELEASE_DIR     where the trees, packages and checks go (default build/release-pkg)
# The packages land in $UPDECK_RELEASE_DIR/dist. Each is checked from its unpacked files: the
# expected files and nothing else, `--version` of both programs, and a survey of the demo
# package (the simulated hub, its plug-in taken from the build tree) by the unpacked
# updeck-cli; the .deb is unpacked into a scratch root with dpkg -x, the zip runs under Wine.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
source scripts/lib.sh

want_linux=1 want_windows=1
case "${1:-}" in
  --linux) want_windows=0 ;;
  --windows) want_linux=0 ;;
  "") ;;
  *) echo "usage: bash scripts/release.sh [--linux|--windows]" >&2; exit 2 ;;
esac

ensure_packages
jobs=$(nproc 2>/dev/null || echo 2)
out=${UPDECK_RELEASE_DIR:-build/release-pkg}
mkdir -p "$out"
out=$(cd "$out" && pwd)
dist=$out/dist check=$out/check
rm -rf "$check"
mkdir -p "$dist" "$check"
[ "$want_linux" -eq 1 ] && rm -f "$dist"/*.deb* "$dist"/*.tar.gz*
[ "$want_windows" -eq 1 ] && rm -f "$dist"/*.zip*
version=$(sed -n 's/^project(Updeck VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
while [ "$(echo "$version" | tr -cd . | wc -c)" -lt 3 ]; do version=$version.0; done

key_options=()
[ -n "${UPDECK_PUBLIC_KEY_PEM:-}" ] && key_options+=("-DUPDECK_PUBLIC_KEY_PEM=$(realpath "$UPDECK_PUBLIC_KEY_PEM")")
if [ -n "${UPDECK_PUBLIC_KEY_PEM:-}" ] && [ -z "${UPDECK_SIGNING_KEY:-}" ]; then
  echo "release.sh: UPDECK_PUBLIC_KEY_PEM needs UPDECK_SIGNING_KEY for the check's demo package" >&2
  exit 2
fi

fail() { echo "release.sh: CHECK FAILED: $*" >&2; exit 1; }

# run_logged <log> <command...>: the command's output goes to <log>; on failure its end is shown.
run_logged() {
  local log=$1; shift
  "$@" >"$log" 2>&1 && return 0
  tail -n 30 "$log" >&2
  echo "release.sh: FAILED: $* (log: $log)" >&2
  exit 1
}

# The signing key of a release tree's demo package: the maker's, else the tree's own.
signing_key() {
  if [ -n "${UPDECK_SIGNING_KEY:-}" ]; then realpath "$UPDECK_SIGNING_KEY"; return; fi
  sed -n 's/^UPDECK_DEV_PRIVATE_KEY:INTERNAL=//p' "$1/CMakeCache.txt"
}

# expect_files <root> <file>...: the tree under <root> holds exactly these regular files
# (no links, FIFOs or anything else).
expect_files() {
  local root=$1; shift
  local odd
  odd=$(find "$root" -mindepth 1 ! -type f ! -type d)
  [ -z "$odd" ] || fail "not a regular file: $odd"
  local have want
  have=$(cd "$root" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
  want=$(printf '%s\n' "$@" | LC_ALL=C sort)
  [ "$have" = "$want" ] || fail "$root holds
$have
instead of
$want"
}

# expect_version <program> [runner]: prints "<name> <version>" and nothing else.
expect_version() {
  local program=$1 runner=${2:-} name said
  name=$(basename "$program" .exe)
  said=$($runner "$program" --version | tr -d '\r') || fail "$program --version failed"
  [ "$said" = "$name $version" ] || fail "$program --version says \"$said\", not \"$name $version\""
}

# expect_record <file>...: each file carries the version in its version record: the record the
# build embeds (after its marker) on Linux, the VERSIONINFO's fixed part (after its signature
# 0xFEEF04BD and the structure version) on Windows.
expect_record() {
  local IFS=. parts
  read -r -a parts <<<"$version"
  local want="$(( (parts[0] << 16) | parts[1] )) $(( (parts[2] << 16) | parts[3] ))"
  local f at skip
  for f in "$@"; do
    if at=$(LC_ALL=C grep -obUaP 'UPDECK-VERSION!\x00' "$f" | head -n 1 | cut -d: -f1) && [ -n "$at" ]; then
      skip=16
    elif at=$(LC_ALL=C grep -obUaP '\xbd\x04\xef\xfe' "$f" | head -n 1 | cut -d: -f1) && [ -n "$at" ]; then
      skip=8
    else
      fail "$f carries no version record"
    fi
    local have
    have=$(od -An -tu4 -j $((at + skip)) -N8 "$f" | xargs)
    [ "$have" = "$want" ] || fail "$f carries version words $have, not $want ($version)"
  done
}

# expect_survey <log> <status>: the demo survey's outcome: the hub out of date, the exit status.
expect_survey() {
  local log=$1 status=$2
  [ "$status" -eq 0 ] || fail "the survey of the demo package exited with $status: $(cat "$log")"
  grep -q "Out of date" "$log" || fail "the survey of the demo package did not find the hub out of date: $(cat "$log")"
}

if [ "$want_linux" -eq 1 ]; then
  tree=$out/linux
  rm -rf "$tree"  # a release is built from scratch: no option or key of an earlier run stays
  # Warnings are the test trees' business; an optimiser's false alarm must not stop a release.
  run_logged "$out/linux-configure.log" cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DUPDECK_TESTS=OFF \
    "${key_options[@]}"
  run_logged "$out/linux-build.log" cmake --build "$tree" -j "$jobs"
  run_logged "$out/linux-cpack.log" cpack --config "$tree/CPackConfig.cmake" -B "$dist"
  rm -rf "$dist/_CPack_Packages"
  deb=$dist/updeck_${version}_$(dpkg --print-architecture).deb
  tgz=$dist/updeck-$version-linux-$(uname -m).tar.gz
  [ -f "$deb" ] && [ -f "$tgz" ] || fail "cpack did not make $deb and $tgz"

  rules=()
  for r in platform/linux/*.rules; do [ -f "$r" ] && rules+=("lib/udev/rules.d/$(basename "$r")"); done
  shipped=(bin/updeck-cli bin/updeck-sign lib/updeck/Zorlet.so share/doc/updeck/README-makers.md "${rules[@]}")

  bash scripts/make-demo-package.sh "$tree/bin" "$(signing_key "$tree")" "$tree/bin/make-fw-image" "$check/demo"

  # The .tar.gz, unpacked anywhere.
  mkdir -p "$check/tgz"
  tar -xzf "$tgz" -C "$check/tgz"
  top=$check/tgz/updeck-$version-linux-$(uname -m)
  expect_files "$top" "${shipped[@]}"
  expect_record "$top/bin/updeck-cli" "$top/bin/updeck-sign" "$top/lib/updeck/Zorlet.so"
  expect_version "$top/bin/updeck-cli"
  expect_version "$top/bin/updeck-sign"
  rm -f "$check/demo/hub.state"
  status=0; "$top/bin/updeck-cli" --package "$check/demo" >"$check/tgz-survey.txt" 2>&1 || status=$?
  expect_survey "$check/tgz-survey.txt" "$status"

  # The .deb, installed into a scratch root.
  dpkg-deb --info "$deb" >/dev/null || fail "$deb is not a Debian package"
  dpkg -x "$deb" "$check/root"
  expect_files "$check/root/usr" "${shipped[@]}"
  expect_version "$check/root/usr/bin/updeck-cli"
  expect_version "$check/root/usr/bin/updeck-sign"
  rm -f "$check/demo/hub.state"
  status=0; "$check/root/usr/bin/updeck-cli" --package "$check/demo" >"$check/deb-survey.txt" 2>&1 || status=$?
  expect_survey "$check/deb-survey.txt" "$status"
  echo "release.sh: Linux packages checked: $(basename "$deb") $(basename "$tgz")"
fi

if [ "$want_windows" -eq 1 ]; then
  build_mbedtls_windows
  tree=$out/windows
  rm -rf "$tree"
  driver_options=()
  [ -n "${UPDECK_DRIVER_IMAGE:-}" ] && driver_options+=("-DUPDECK_DRIVER_IMAGE=$(realpath "$UPDECK_DRIVER_IMAGE")")
  run_logged "$out/windows-configure.log" cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DUPDECK_TESTS=OFF \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DUPDECK_MBEDTLS_ROOT:PATH="$UPDECK_MBEDTLS_WIN" \
    "${key_options[@]}" "${driver_options[@]}"
  run_logged "$out/windows-build.log" cmake --build "$tree" -j "$jobs"
  run_logged "$out/windows-cpack.log" cpack --config "$tree/CPackConfig.cmake" -B "$dist"
  rm -rf "$dist/_CPack_Packages"
  zip=$dist/updeck-$version-win64.zip
  [ -f "$zip" ] || fail "cpack did not make $zip"

  # The image maker runs on this machine: the Linux tree's, else a small native build of it.
  mkimage=$out/linux/bin/make-fw-image
  if [ ! -x "$mkimage" ]; then
    rm -rf "$out/tools"
    run_logged "$out/tools-configure.log" cmake -S . -B "$out/tools" -G Ninja -DCMAKE_BUILD_TYPE=Release -DUPDECK_TESTS=OFF
    run_logged "$out/tools-build.log" cmake --build "$out/tools" -j "$jobs" --target make-fw-image
    mkimage=$out/tools/bin/make-fw-image
  fi
  bash scripts/make-demo-package.sh "$tree/bin" "$(signing_key "$tree")" "$mkimage" "$check/demo-win" .exe

  mkdir -p "$check/zip"
  (cd "$check/zip" && cmake -E tar xf "$zip")
  top=$check/zip/updeck-$version-win64
  expect_files "$top" Updeck.exe updeck-cli.exe updeck-sign.exe Zorlet.dll README-makers.md
  expect_record "$top/Updeck.exe" "$top/updeck-cli.exe" "$top/updeck-sign.exe" "$top/Zorlet.dll"

  export WINEPREFIX=$out/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  [ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1 || wine wineboot -i >/dev/null 2>&1
  expect_version "$top/updeck-cli.exe" wine
  expect_version "$top/updeck-sign.exe" wine
  rm -f "$check/demo-win/hub.state"
  status=0; wine "$top/updeck-cli.exe" --package "Z:$check/demo-win" >"$check/zip-survey.txt" 2>&1 || status=$?
  wineserver -k >/dev/null 2>&1 || true
  expect_survey "$check/zip-survey.txt" "$status"
  echo "release.sh: Windows package checked: $(basename "$zip")"
fi

[ -n "${UPDECK_PUBLIC_KEY_PEM:-}" ] ||
  echo "release.sh: built with development keys; a release for users is built with UPDECK_PUBLIC_KEY_PEM" >&2
echo "release.sh: packages in $dist"
ls -1 "$dist"

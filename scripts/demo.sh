#!/usr/bin/env bash
# The main job: an update of the simulated hub with the headless installer.
#   bash scripts/demo.sh          natively (Linux)
#   bash scripts/demo.sh --wine   the Windows build under Wine
#   bash scripts/demo.sh --usb    the real Zorlet.so on its libusb backend, against the
#                                 emulated hub that umockdev presents to libusb (build/demo-usb)
# It installs what is missing, builds, assembles the demo package (build/demo or
# build/demo-win) and runs `updeck-cli --update --yes` on it. Run it again and the hub, whose
# state the package keeps, is reported up to date at once. To try a fault, copy the package,
# add a line such as Fault=WriteFlash:3:stall to its hubsim.ini and run
#   build/release/bin/updeck-cli --package <copy> --update --yes
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
source scripts/lib.sh
ensure_packages
jobs=$(nproc 2>/dev/null || echo 2)

[ -f build/release/build.ninja ] || cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DUPDECK_TESTS=OFF >/dev/null
cmake --build build/release -j "$jobs" --target updeck-cli ZorletSim make-fw-image >/dev/null
key=$(sed -n 's/^UPDECK_DEV_PRIVATE_KEY:INTERNAL=//p' build/release/CMakeCache.txt)

if [ "${1:-}" = "--usb" ]; then
  # The product module, not ZorletSim: libusb lists the hub from the testbed's sysfs, its
  # requests go out as usbfs URBs that usbhub-testbed answers from the emulated hub, and its
  # resets make the hub leave and return with uevents. The hub keeps its state in the package.
  cmake --build build/release -j "$jobs" --target Zorlet updeck-sign usbhub-testbed >/dev/null
  pkg=build/demo-usb
  if [ ! -d "$pkg" ]; then
    mkdir -p "$pkg"
    cp build/release/bin/updeck-cli build/release/bin/Zorlet.so "$pkg/"
    build/release/bin/make-fw-image 0110 65536 "$pkg/HubFW_0110.bin"
    printf 'PackageVersion=1.10\r\nLogoType=1\r\nSupportRomCode=1\r\nHubVID=0A1B\r\nHubPID=1234\r\nHubFWName=HubFW_0110.bin\r\nPort=1\r\nLevel=1\r\nFirmwareName=Corvane Hub\r\n' \
      > "$pkg/config.ini"
    build/release/bin/updeck-sign sign "$key" "$pkg" >/dev/null
  fi
  echo "demo: the real Zorlet.so updates an emulated hub through libusb; umockdev presents the hub (sysfs, usbfs, uevents)"
  exec umockdev-wrapper build/release/bin/usbhub-testbed --state "$pkg/hub.state" -- \
    build/release/bin/updeck-cli --package "$pkg" --update --yes
fi

if [ "${1:-}" = "--wine" ]; then
  build_mbedtls_windows
  configure_windows
  cmake --build build/windows -j "$jobs" --target updeck-cli ZorletSim >/dev/null
  wkey=$(sed -n 's/^UPDECK_DEV_PRIVATE_KEY:INTERNAL=//p' build/windows/CMakeCache.txt)
  if [ ! -d build/demo-win ]; then
    bash scripts/make-demo-package.sh build/windows/bin "$wkey" build/release/bin/make-fw-image build/demo-win .exe
  fi
  start_wine
  status=0
  wine build/demo-win/updeck-cli.exe --update --yes || status=$?
  stop_wine
  exit $status
fi

if [ ! -d build/demo ]; then
  bash scripts/make-demo-package.sh build/release/bin "$key" build/release/bin/make-fw-image build/demo
fi
exec build/release/bin/updeck-cli --package build/demo --update --yes

#!/usr/bin/env bash
# make-demo-package.sh <bin dir> <private key> <make-fw-image> <output folder> [exe suffix]
# Assembles the demo package: the headless installer, "config.ini" naming the simulated hub,
# a 64 KB firmware image at version 01.10, ZorletSim with a "hubsim.ini" that starts the hub at
# 01.02 at real speed and keeps its state in "hub.state", the list of the package's files in
# "config.ini" and its signature "Updeck.sig" by the given key (raw PKCS #1 v1.5 SHA-256, made
# with openssl).
set -eu
bin=$1 key=$2 mkimage=$3 out=$4 exe=${5:-}
lib=.so
[ "$exe" = ".exe" ] && lib=.dll
rm -rf "$out"
mkdir -p "$out"
cp "$bin/updeck-cli$exe" "$bin/ZorletSim$lib" "$out/"
"$mkimage" 0110 65536 "$out/HubFW_0110.bin"
printf 'PackageVersion=1.10\r\nLogoType=1\r\nSupportRomCode=1\r\nHubVID=0A1B\r\nHubPID=1234\r\nHubFWName=HubFW_0110.bin\r\nPort=1\r\nLevel=1\r\nFirmwareName=Corvane Hub\r\n' \
  > "$out/config.ini"
printf 'VID=0A1B\r\nPID=1234\r\nLevel=1\r\nPort=1\r\nVersion=0102\r\nTimeScale=1\r\nState=hub.state\r\n' > "$out/hubsim.ini"
# Signed whole, as `updeck-sign sign KEY DIR` does: the SHA-256 of every file the installer or
# the plug-in reads is listed in config.ini (not config.ini itself, the signature, the log
# "info.txt" or the hub's state "hub.state"), then config.ini is signed.
(
  cd "$out"
  list=$(find . -type f ! -path ./config.ini ! -name Updeck.sig ! -name info.txt ! -name hub.state \
           | sed 's|^\./||' | LC_ALL=C sort)
  printf 'UpdeckFileCount=%d\r\n' "$(printf '%s\n' "$list" | grep -c .)" >> config.ini
  printf '%s\n' "$list" | while IFS= read -r f; do
    printf 'UpdeckFile=%s %s\r\n' "$(sha256sum -- "$f" | cut -d' ' -f1)" "$f" >> config.ini
  done
)
openssl dgst -sha256 -sign "$key" -out "$out/Updeck.sig" "$out/config.ini"

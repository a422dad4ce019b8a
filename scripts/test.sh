#!/usr/bin/env bash
# Builds both trees and runs every test: the native tree (with AddressSanitizer and
# UndefinedBehaviorSanitizer) with ctest, then the Windows tree (MinGW-w64) under Wine with
# ctest. Installs the Debian packages it needs when run as root on a fresh machine.
# A second run reuses what the first one built.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
source scripts/lib.sh

ensure_packages
jobs=$(nproc 2>/dev/null || echo 2)

native_status=0
configure_native && cmake --build build/native -j "$jobs" || native_status=$?
if [ "$native_status" -eq 0 ]; then
  (cd build/native && ctest --output-on-failure -j "$jobs") || native_status=$?
fi
[ "$native_status" -eq 0 ] || echo "scripts/test.sh: the native tree FAILED (see above); the Windows tree follows" >&2

# The whole fault sweep on an optimised tree of its own (build/sweep): about 40 s of run time.
sweep_status=0
bash scripts/fault-sweep.sh || sweep_status=$?
[ "$sweep_status" -eq 0 ] || echo "scripts/test.sh: the fault sweep FAILED (see above)" >&2

# Every fuzz target for a short run (UPDECK_FUZZ_SECONDS each, 20 by default) after replaying
# its kept findings, so that a change that brings a fault back, or a new one, fails the run.
fuzz_status=0
bash scripts/fuzz.sh "${UPDECK_FUZZ_SECONDS:-20}" || fuzz_status=$?

windows_status=0
build_mbedtls_windows && configure_windows && cmake --build build/windows -j "$jobs" || windows_status=$?
if [ "$windows_status" -eq 0 ]; then
  start_wine
  # One Wine process per test executable, run one after another: Wine prefers it. A test
  # executable that hangs while a fresh Wine prefix settles (seen once in a while on its very
  # first start) is stopped by its ctest timeout and run once more.
  (cd build/windows && ctest --output-on-failure --repeat until-pass:2) || windows_status=$?
  stop_wine
fi

# The last lines are ctest's own summary; the exit status says whether both trees (and the
# fuzz runs) passed.
[ "$fuzz_status" -eq 0 ] || echo "scripts/test.sh: the fuzz runs FAILED (see above)" >&2
[ "$native_status" -eq 0 ] && [ "$sweep_status" -eq 0 ] && [ "$windows_status" -eq 0 ] && [ "$fuzz_status" -eq 0 ]

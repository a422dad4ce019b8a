#!/usr/bin/env bash
# The fault sweep: a full update of the simulated hub with one fault at every occurrence of
# every request the update sends, for every fault kind that applies, on single- and dual-bank
# hubs with and without the self-check, for the standard and the older hub class; each case
# followed by a power cycle and a second update. Prints the table (cases, failures reported,
# violations) and every violation; exits non-zero on any. Optimised build without sanitizers
# in build/sweep (another tree: UPDECK_SWEEP_BUILD=<dir>). Arguments go to the program:
# --slice, --only KIND, --case KIND FAULT (keeps the case's folder and its "info.txt").
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
source scripts/lib.sh
ensure_packages
tree=${UPDECK_SWEEP_BUILD:-build/sweep}
[ -f "$tree/build.ninja" ] || cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$tree" --target fault-sweep ZorletSim >/dev/null
exec "$tree/bin/fault-sweep" "$@"

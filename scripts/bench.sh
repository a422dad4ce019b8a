#!/usr/bin/env bash
# The update benchmark: a full update of a 64 KB and a 256 KB image on the simulated hub with
# its realistic timing model, then a 512 KB image for peak memory (each in a process of its
# own, so that the peak memory is the update's). Optimised build, no sanitizers.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
source scripts/lib.sh
ensure_packages
[ -f build/bench/build.ninja ] || cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/bench --target update_bench >/dev/null
for size in 65536 262144 524288; do
  build/bench/bin/update_bench "$size"
done

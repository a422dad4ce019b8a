#!/usr/bin/env bash
# Fuzzes the project's parsers of outside input (the targets of fuzz/, libFuzzer with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer).
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]     (default 60 seconds each, every target)
# Builds the targets in build/fuzz (UPDECK_FUZZ_BUILD names another folder), then for each
# target replays the inputs of earlier findings (fuzz/regressions/<target>/) and fuzzes for
# SECONDS, starting from the seed corpus fuzz/corpus/<target>/ and from the inputs earlier runs
# found (kept in the build folder). A finding stops its target: the input is saved as
# <build>/findings/<target>/crash-* (or leak-*, timeout-*, oom-*) and the log as
# <build>/logs/<target>.log. Once the fault is fixed, keep the input in
# fuzz/regressions/<target>/ so that every later run replays it.
# The exit status is 0 when every target ran clean.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
source scripts/lib.sh

seconds=${1:-60}
[ $# -gt 0 ] && shift
case "$seconds" in
  '' | *[!0-9]*) echo "usage: bash scripts/fuzz.sh [SECONDS] [TARGET...]" >&2; exit 2 ;;
esac
ensure_packages
jobs=$(nproc 2>/dev/null || echo 2)
build=${UPDECK_FUZZ_BUILD:-build/fuzz}
case "$build" in /*) ;; *) build=$here/$build ;; esac

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUPDECK_FUZZ=ON \
    -DUPDECK_TESTS=OFF >/dev/null || exit 1
fi
cmake --build "$build" --target fuzz_all -j "$jobs" >"$build/build.log" 2>&1 || {
  tail -n 40 "$build/build.log" >&2
  echo "fuzz.sh: the fuzz targets did not build" >&2
  exit 1
}

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for bin in "$build"/bin/fuzz_*; do
    [ -x "$bin" ] && targets+=("${bin##*/fuzz_}")
  done
fi

if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz.sh: no fuzz target was built" >&2
  exit 1
fi

# The targets' scratch files: a run that ends in a finding leaves its folder behind.
export TMPDIR="$build/tmp"
rm -rf "$TMPDIR"
mkdir -p "$TMPDIR" "$build/logs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

failed=()
for t in "${targets[@]}"; do
  bin=$build/bin/fuzz_$t
  log=$build/logs/$t.log
  if [ ! -x "$bin" ]; then
    echo "fuzz $t: no such target" >&2
    failed+=("$t")
    continue
  fi
  # The inputs of earlier findings, each run once.
  regressions=()
  if [ -d "fuzz/regressions/$t" ]; then
    while IFS= read -r -d '' f; do regressions+=("$f"); done < <(find "$here/fuzz/regressions/$t" -type f -print0 | sort -z)
  fi
  if [ ${#regressions[@]} -gt 0 ] && ! "$bin" "${regressions[@]}" >"$log" 2>&1; then
    echo "fuzz $t: a kept finding fails again (fuzz/regressions/$t/):" >&2
    grep -E "fuzz finding|ERROR|SUMMARY|Running:" "$log" | tail -n 6 >&2
    failed+=("$t")
    continue
  fi
  mkdir -p "$build/corpus/$t" "$build/findings/$t"
  seeds=()
  [ -d "fuzz/corpus/$t" ] && seeds+=("$here/fuzz/corpus/$t")
  if "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
      -artifact_prefix="$build/findings/$t/" "$build/corpus/$t" "${seeds[@]}" >>"$log" 2>&1; then
    echo "fuzz $t: clean, $(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$log" | tail -n 1) runs in ${seconds} s, ${#regressions[@]} kept findings replayed"
  else
    echo "fuzz $t: FINDING (log $log):" >&2
    grep -E "fuzz finding|ERROR|SUMMARY|Test unit written" "$log" | tail -n 6 >&2
    failed+=("$t")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: ${#failed[@]} of ${#targets[@]} targets FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz.sh: ${#targets[@]} targets clean"

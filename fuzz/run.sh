#!/bin/sh
# Fuzzes the link's receive engine for a bounded time with a clang build of its own.
#   fuzz/run.sh [seconds]     (default 60)
# The build goes to $QUARTELL_FUZZ_BUILD (default build-fuzz/ in the source tree); inputs that
# crash land in fuzz/findings/. Exits non-zero when the fuzzer found anything.
set -eu

seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUARTELL_FUZZ_BUILD:-$root/build-fuzz}
findings=$root/fuzz/findings

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUARTELL_FUZZ=ON -DQUARTELL_GUI=OFF -DQUARTELL_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_link -j2

# New inputs go to a working corpus in the build directory; the seeds in the tree stay as they are.
mkdir -p "$build/fuzz-corpus" "$findings"
status=0
"$build/fuzz/fuzz_link" -max_total_time="$seconds" -max_len=2048 -timeout=10 \
  -artifact_prefix="$findings/" -print_final_stats=1 \
  "$build/fuzz-corpus" "$root/fuzz/corpus" || status=$?
if [ "$status" -ne 0 ]; then
  echo "fuzz_link found a problem (exit $status); see $findings" >&2
  exit "$status"
fi
echo "fuzz_link: no findings in $seconds s"

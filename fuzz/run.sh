#!/bin/sh
# Fuzzes the link's receive engine, the files the program reads and the windows for a bounded
# time, with a clang build of its own.
#   fuzz/run.sh [seconds]     (default 60: the receive engine and the windows that long, each file
#                              reader half)
# The build goes to $QUARTELL_FUZZ_BUILD (default build-fuzz/ in the source tree); inputs that
# crash land in fuzz/findings/. Exits non-zero when a fuzzer found anything.
set -eu

seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUARTELL_FUZZ_BUILD:-$root/build-fuzz}
findings=$root/fuzz/findings

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUARTELL_FUZZ=ON -DQUARTELL_GUI=OFF -DQUARTELL_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_link fuzz_config_file fuzz_almanac_file fuzz_setup_file \
  fuzz_windows -j2

mkdir -p "$findings"
half=$((seconds / 2))
[ "$half" -ge 1 ] || half=1

# run TARGET SECONDS SEEDS MAXLEN: new inputs go to a working corpus in the build directory; the
# seeds in the tree stay as they are.
run() {
  mkdir -p "$build/fuzz-corpus-$1"
  status=0
  "$build/fuzz/fuzz_$1" -max_total_time="$2" -max_len="$4" -timeout=10 \
    -artifact_prefix="$findings/$1-" -print_final_stats=1 \
    "$build/fuzz-corpus-$1" "$3" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "fuzz_$1 found a problem (exit $status); see $findings" >&2
    exit "$status"
  fi
  echo "fuzz_$1: no findings in $2 s"
}

run link "$seconds" "$root/fuzz/corpus" 2048
run config_file "$half" "$root/fuzz/corpus_config_file" 40000
run almanac_file "$half" "$root/fuzz/corpus_almanac_file" 4096
run setup_file "$half" "$root/fuzz/corpus_setup_file" 512
run windows "$seconds" "$root/fuzz/corpus_windows" 4096

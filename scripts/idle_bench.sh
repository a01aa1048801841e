#!/usr/bin/env bash
# Idle cost of QUARTELL polling the simulated clock over a serial line (a pseudo-terminal named
# COM1), measured side by side with a bare Qt Widgets window (bench/bare_window: 14 labels, 3 of
# which change every second), both on the offscreen platform, over the same span of time.
#   scripts/idle_bench.sh [SECONDS] [BUILD_DIR]      (defaults: 90 and build/)
# Prints CPU (% of one core, from the time on the processor in /proc/PID/schedstat after a
# warm-up: nanoseconds, where utime+stime counts 10 ms ticks and a figure near 0.1 % would rest on
# a handful of them) and resident memory (VmRSS) of each, and their ratios. Needs the targets
# quartell, quartell-setup, clocksim and bare_window built in BUILD_DIR; QUARTELL=path measures
# another build of the program (an older one, for a before-and-after), BARE=path another
# reference window.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-90}
build=$(cd "${2:-$top/build}" && pwd)
warmup=5
program=$(realpath "${QUARTELL:-$build/src/gui/quartell}")
bare_program=$(realpath "${BARE:-$build/bench/bare_window}")
for f in "$program" "$build/tools/setupfile/quartell-setup" "$build/tools/clocksim/clocksim" \
         "$bare_program"; do
  [ -x "$f" ] || { echo "missing $f: build the targets first" >&2; exit 2; }
done

run=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$run"
}
trap cleanup EXIT
mkdir -p "$run/data"
"$build/tools/setupfile/quartell-setup" "$run/data/quartell.stp" --serial COM1 >/dev/null

# Only the serial side of the simulated clock is used.
"$build/tools/clocksim/clocksim" --no-tcp --link "$run/data/COM1" \
  --log "$run/clocksim.log" >"$run/clocksim.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q '^ready' "$run/clocksim.out" 2>/dev/null && break; sleep 0.1; done
grep -q '^ready' "$run/clocksim.out" || { echo "clocksim did not start" >&2; cat "$run/clocksim.out" >&2; exit 1; }

export QT_QPA_PLATFORM=offscreen
(cd "$run" && exec "$program") >"$run/quartell.out" 2>&1 &
quartell=$!
pids+=($quartell)
"$bare_program" >"$run/bare.out" 2>&1 &
bare=$!
pids+=($bare)

run_ns() { awk '{print $1}' "/proc/$1/schedstat"; }
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }

sleep "$warmup"
q0=$(run_ns $quartell); b0=$(run_ns $bare); t0=$(date +%s.%N)
sleep "$seconds"
q1=$(run_ns $quartell); b1=$(run_ns $bare); t1=$(date +%s.%N)
qr=$(rss_kb $quartell); br=$(rss_kb $bare)
# The clock must have been answering all along: the program's status bar is not visible
# offscreen, so the simulated clock's log tells whether it was polled.
polled=$(grep -c . "$run/clocksim.log" 2>/dev/null || echo 0)

awk -v q="$((q1 - q0))" -v b="$((b1 - b0))" -v t0="$t0" -v t1="$t1" \
    -v qr="$qr" -v br="$br" -v polled="$polled" 'BEGIN {
  span = t1 - t0
  qc = 100 * q / 1e9 / span; bc = 100 * b / 1e9 / span
  printf "idle over %.0f s (offscreen, serial link to the simulated clock, %d log lines)\n", span, polled
  printf "%-12s %10s %10s\n", "", "CPU %", "RSS MB"
  printf "%-12s %10.3f %10.1f\n", "quartell", qc, qr / 1024
  printf "%-12s %10.3f %10.1f\n", "bare window", bc, br / 1024
  printf "%-12s %10.2f %10.2f\n", "ratio", (bc > 0 ? qc / bc : 0), qr / br
}'

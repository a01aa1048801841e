#!/usr/bin/env bash
# The exporter under a site's load, with the figures its goals name side by side:
#   1. one probe end to end (HTTP request to answer) of a simulated clock on loopback TCP with the
#      login, several times;                                       goal: under 0.4 s
#   2. N simulated clocks (default 50) scraped every 15 s for D seconds (default 300) by a real
#      Prometheus through one exporter: probes inside their interval, the exporter's average CPU
#      (goal under 2 % of one core) and its peak resident memory (goal under 30 MB).
# Usage: bench/exporter_bench.sh [BUILD_DIR] [CLOCKS] [SECONDS]
# Each clock has an address of its own in 127.77.0.0/16 (the module's port is fixed); nothing
# leaves loopback. Needs the prometheus package (scripts/deps.sh).
set -euo pipefail
build=${1:-build}
clocks=${2:-50}
seconds=${3:-300}
interval=15
sim=$build/tools/clocksim/clocksim
exporter=$build/src/exporter/quartell-exporter
work=$(mktemp -d /tmp/exporter-bench-XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

addr() { echo "127.77.$(($1 / 250)).$(($1 % 250 + 1))"; }

echo s3cret >"$work/pw"
echo "clocks:" >"$work/exporter.yml"
for ((i = 0; i < clocks; i++)); do
  "$sim" --tcp "$(addr $i):10001" --no-udp --no-pty --password s3cret --seed $((i + 1)) \
    --log /dev/null >"$work/sim$i.out" &
  pids+=($!)
  echo "  - {name: c$i, net: $(addr $i), address_check: false, password_file: $work/pw}" \
    >>"$work/exporter.yml"
done
for ((i = 0; i < clocks; i++)); do
  for _ in $(seq 100); do grep -q ready "$work/sim$i.out" 2>/dev/null && break; sleep 0.05; done
done

"$exporter" --config.file="$work/exporter.yml" --web.listen-address=127.0.0.1:0 2>"$work/exporter.err" &
exporter_pid=$!
pids+=($exporter_pid)
for _ in $(seq 100); do grep -q "listening on" "$work/exporter.err" && break; sleep 0.05; done
listen=$(sed -n 's/.*listening on \([^ ]*\) .*/\1/p' "$work/exporter.err")

echo "== one probe end to end (goal < 0.4 s)"
times=()
for _ in 1 2 3 4 5; do
  times+=("$(curl -s -o "$work/probe.txt" -w '%{time_total}' "http://$listen/probe?target=c0")")
done
grep -q '^quartell_up 1$' "$work/probe.txt" || { echo "the probe failed:"; cat "$work/probe.txt"; }
printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "probe seconds: min %.3f  median %.3f  max %.3f  (%d probes)\n", a[1], a[int((NR+1)/2)], a[NR], NR}'

echo "== $clocks clocks every ${interval}s for ${seconds}s (goals: every probe inside its interval, CPU < 2 %, RSS < 30 MB)"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
targets=$(for ((i = 0; i < clocks; i++)); do printf 'c%d,' $i; done)
cat >"$work/prometheus.yml" <<YML
global:
  scrape_interval: ${interval}s
  scrape_timeout: 10s
scrape_configs:
  - job_name: quartell
    metrics_path: /probe
    static_configs:
      - targets: [${targets%,}]
    relabel_configs:
      - source_labels: [__address__]
        target_label: __param_target
      - source_labels: [__param_target]
        target_label: instance
      - target_label: __address__
        replacement: $listen
YML
ticks=$(getconf CLK_TCK)
cpu_of() { awk '{print $14 + $15}' "/proc/$exporter_pid/stat"; }
cpu0=$(cpu_of)
t0=$(date +%s.%N)
prometheus --config.file="$work/prometheus.yml" --storage.tsdb.path="$work/data" \
  --web.listen-address="127.0.0.1:$port" 2>"$work/prometheus.err" &
prom_pid=$!
pids+=($prom_pid)
rss_max=0
end=$(($(date +%s) + seconds))
while (($(date +%s) < end)); do
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$exporter_pid/status")
  ((rss > rss_max)) && rss_max=$rss
  sleep 1
done
cpu1=$(cpu_of)
t1=$(date +%s.%N)
q() { curl -s "http://127.0.0.1:$port/api/v1/query" --data-urlencode "query=$1" |
  python3 -c 'import json,sys; r=json.load(sys.stdin)["data"]["result"]; print(r[0]["value"][1] if r else 0)'; }
window="${seconds}s"
echo "scrapes:                 $(q "sum(count_over_time(up{job=\"quartell\"}[$window]))")"
echo "scrapes that failed:     $(q "sum(count_over_time((up{job=\"quartell\"} == 0)[$window:${interval}s]))")"
echo "probes with quartell_up 0: $(q "sum(count_over_time((quartell_up == 0)[$window:${interval}s]))")"
echo "longest scrape seconds:  $(q "max(max_over_time(scrape_duration_seconds{job=\"quartell\"}[$window]))") (interval ${interval}s)"
echo "longest probe seconds:   $(q "max(max_over_time(quartell_probe_duration_seconds[$window]))")"
echo "mean probe seconds:      $(q "avg(avg_over_time(quartell_probe_duration_seconds[$window]))")"
awk -v c0="$cpu0" -v c1="$cpu1" -v t0="$t0" -v t1="$t1" -v hz="$ticks" \
  'BEGIN {printf "exporter CPU:            %.2f %% of one core (%.1f s over %.0f s)\n", 100 * (c1 - c0) / hz / (t1 - t0), (c1 - c0) / hz, t1 - t0}'
echo "exporter peak RSS:       $((rss_max / 1024)) MB ($rss_max kB)"

#!/usr/bin/env bash
# Builds QUARTELL and the simulated clock, starts the clock on this machine and opens QUARTELL
# connected to it.
#   scripts/run.sh            network link to the simulated LAN module (password: tarvenol)
#   scripts/run.sh --serial   serial link through a pseudo-terminal named COM1
# Further words are passed to QUARTELL as start-up switches (e.g. msg_win commcntl).
# The working files live in run/ (or $QUARTELL_RUN_DIR); the clock's log is run/clocksim.log.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
mode=network
switches=()
for a in "$@"; do
  case "$a" in
    --serial) mode=serial ;;
    --network) mode=network ;;
    -h|--help) sed -n '2,7p' "$0"; exit 0 ;;
    *) switches+=("$a") ;;
  esac
done


"$top/scripts/deps.sh"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<'MSG'
There is no display to open QUARTELL's window on (neither DISPLAY nor WAYLAND_DISPLAY is set).
Run it on a virtual display instead:
    xvfb-run -a scripts/run.sh
or without any window at all (only useful for scripted checks):
    QT_QPA_PLATFORM=offscreen scripts/run.sh
MSG
  exit 2
fi
build=${QUARTELL_RUN_BUILD:-$top/build-run}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARTELL_TESTS=OFF \
  -DQUARTELL_BENCH=OFF >/dev/null
cmake --build "$build" -j2 --target quartell clocksim quartell-setup

run=${QUARTELL_RUN_DIR:-$top/run}
mkdir -p "$run/data"
if [ "$mode" = serial ]; then
  "$build/tools/setupfile/quartell-setup" "$run/data/quartell.stp" --serial COM1
else
  "$build/tools/setupfile/quartell-setup" "$run/data/quartell.stp" --network 127.0.0.1
fi

"$build/tools/clocksim/clocksim" --tcp 127.0.0.1:10001 --link "$run/data/COM1" \
  --log "$run/clocksim.log" >"$run/clocksim.out" 2>&1 &
sim=$!
trap 'kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  grep -q '^ready' "$run/clocksim.out" 2>/dev/null && break
  if ! kill -0 "$sim" 2>/dev/null; then
    echo "The simulated clock did not start:" >&2
    cat "$run/clocksim.out" >&2
    exit 1
  fi
  sleep 0.1
done
if ! grep -q '^ready' "$run/clocksim.out" 2>/dev/null; then
  echo "The simulated clock did not report ready within 5 seconds; its output:" >&2
  cat "$run/clocksim.out" >&2
  exit 1
fi

echo "Simulated clock: $(tr '\n' ' ' <"$run/clocksim.out")"
[ "$mode" = network ] && echo "QUARTELL asks for the module's network password: tarvenol"
cd "$run"
"$build/src/gui/quartell" "${switches[@]}"

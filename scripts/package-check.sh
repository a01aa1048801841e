#!/usr/bin/env bash
# Makes the Debian packages from an existing build, checks them (lintian, the desktop entry, the
# AppStream data), installs them with apt, runs the installed programs against each other on
# loopback, then removes and purges them and checks that nothing of theirs is left:
#   scripts/package-check.sh [build-dir]      (default build; needs root, as apt does)
# The exporter's steps are skipped, with a line saying so, when the build has no exporter.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
dist=${QUARTELL_DIST_DIR:-$top/dist}
export QUARTELL_DIST_DIR=$dist
if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
packages=(quartell quartell-cli quartell-sim quartell-exporter)
start=$SECONDS

step() { echo "== $*"; }
# dpkg still knows the package: installed, or removed with its configuration kept.
known() { dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null | grep -q '^[a-z]'; }
fail() {
  echo "package-check: $*" >&2
  exit 1
}

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A run that stopped half-way leaves its packages installed; start from none.
left=()
for p in "${packages[@]}"; do
  known "$p" && left+=("$p")
done
if ((${#left[@]})); then
  step "purging packages an earlier run left: ${left[*]}"
  $sudo dpkg --purge "${left[@]}" >/dev/null
fi

step "building the packages from $build"
"$top/scripts/package.sh" "$build"
debs=("$dist"/*.deb)
built=()
for d in "${debs[@]}"; do built+=("$(dpkg-deb -f "$d" Package)"); done
has() { [[ " ${built[*]} " == *" $1 "* ]]; }
has quartell-exporter || echo "SKIP quartell-exporter: this build has no exporter (no target quartell-exporter), so it has no package"

step "lintian"
lintian --fail-on error,warning "${debs[@]}" || fail "lintian found errors or warnings (above)"
echo "lintian: no errors, no warnings"

if has quartell; then
  step "desktop entry and AppStream data"
  mkdir "$work/root"
  dpkg-deb -x "$dist"/quartell_*.deb "$work/root"
  desktop-file-validate "$work/root/usr/share/applications/quartell.desktop"
  appstreamcli validate --no-net "$work/root"/usr/share/metainfo/*.metainfo.xml
fi

step "installing with apt"
# Which of the packages' folders exist beforehand: after the purge exactly those may remain.
for d in "${debs[@]}"; do
  dpkg-deb -c "$d" | awk '$1 ~ /^d/ {print substr($6, 2)}' | sed 's|/$||'
done | sort -u | while read -r dir; do
  [ -z "$dir" ] || [ -e "$dir" ] || echo "$dir"
done >"$work/new-dirs"
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${debs[@]}" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "apt could not install the packages (its output is above)"; }
for p in "${built[@]}"; do dpkg-query -L "$p"; done | sort -u >"$work/files"

step "the installed programs"
version=$(dpkg-deb -f "${debs[0]}" Version)
out=$(quartell-cli --version) || fail "quartell-cli --version failed"
echo "$out"
grep -qF "$version" <<<"$out" || fail "quartell-cli --version does not name the package's version $version"
man -w quartell-cli
if has quartell; then
  # Without --version the desktop program would open its window: run it only once its manual
  # page promises the option.
  if man -w quartell >/dev/null 2>&1 && zcat "$(man -w quartell)" | grep -q -- '\\-\\-version'; then
    out=$(QT_QPA_PLATFORM=offscreen timeout 20 quartell --version) || fail "quartell --version failed"
    echo "$out"
    grep -qF "$version" <<<"$out" || fail "quartell --version does not name the package's version $version"
  else
    echo "SKIP quartell --version: the desktop program's manual page offers no --version yet"
  fi
fi
# quartell-sim's manual page is written by hand from its --help: every option there must be in it.
page=$(zcat "$(man -w quartell-sim)" | sed 's/\\-/-/g')
for o in $(quartell-sim --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
  grep -q -- "$o" <<<"$page" || fail "quartell-sim --help names $o, its manual page does not"
done
if has quartell; then
  # Without --version the desktop program would open its window: ask the binary first.
  if grep -qa -- '--version' /usr/bin/quartell; then
    QT_QPA_PLATFORM=offscreen timeout 20 quartell --version
  else
    echo "SKIP quartell --version: this build's desktop program has no --version yet"
  fi
fi

# Everything runs on a loopback address of this run's own (from its process id), so that a
# simulated clock of the tests or of scripts/run.sh on 127.0.0.1 is not in the way. The module
# query goes to UDP port 30718 on every address, which those may hold: the simulator answers no
# query and quartell-cli skips the address check (the tests cover both).
addr="127.$((100 + ($$ >> 16) % 100)).$((($$ >> 8) % 256)).$(($$ % 250 + 2))"
mkdir -p "$work/sim"
(cd "$work/sim" && exec quartell-sim --tcp "$addr:10001" --no-udp --no-pty --sync-after 0 \
  --log "$work/sim/log") >"$work/sim/out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  grep -q '^ready' "$work/sim/out" && break
  kill -0 "${pids[-1]}" 2>/dev/null || { cat "$work/sim/out" >&2; fail "quartell-sim did not start"; }
  sleep 0.1
done
grep -q '^ready' "$work/sim/out" || { cat "$work/sim/out" >&2; fail "quartell-sim did not report ready in 10 s"; }
echo "quartell-sim: $(tr '\n' ' ' <"$work/sim/out")"
mkdir -p "$work/cli"
(cd "$work/cli" && quartell-cli --net "$addr" --no-address-check --timeout 10 status) ||
  fail "quartell-cli status against quartell-sim on $addr failed (status $?)"

if has quartell-exporter; then
  step "quartell-exporter"
  unit=$(grep -m1 '/systemd/system/quartell-exporter\.service$' "$work/files") ||
    fail "the exporter's package has no quartell-exporter.service"
  if systemd-analyze --version >/dev/null 2>&1; then
    systemd-analyze verify "$unit" || fail "systemd-analyze verify found faults in $unit"
    echo "systemd-analyze verify $unit: no faults"
  else
    # Where systemd-analyze cannot run, at least what the package relies on.
    grep -qx 'User=quartell-exporter' "$unit" || fail "$unit does not run as quartell-exporter"
    exe=$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$unit")
    [ -x "$exe" ] || fail "$unit starts $exe, which is not installed"
    echo "SKIP systemd-analyze verify: it cannot run here; the unit's user and program checked"
  fi
  getent passwd quartell-exporter >/dev/null || fail "the system user quartell-exporter is missing"
  [ -L /etc/systemd/system/multi-user.target.wants/quartell-exporter.service ] ||
    fail "installing quartell-exporter did not enable its unit"
  conf=/etc/quartell/exporter.yml
  [ -f "$conf" ] || fail "the exporter's package has no $conf"
  # The installed example, with its clocks moved to the simulated clock (whose password is the
  # module's default, so no password file; no address check, as for quartell-cli above).
  awk -v addr="$addr" '
    /^[[:space:]-]*(password_file|address_check):/ { next }
    match($0, /^[[:space:]-]*net:/) {
      lead = substr($0, 1, RLENGTH - 4); print lead "net: " addr
      gsub(/-/, " ", lead); print lead "address_check: false"; next
    }
    { print }' "$conf" >"$work/exporter.yml"
  chmod 644 "$work/exporter.yml"
  chmod 755 "$work"
  target=$(sed -n 's/^[[:space:]-]*name:[[:space:]]*\([^[:space:]#]*\).*/\1/p' "$conf" | head -1)
  [ -n "$target" ] || fail "$conf names no clock"
  runuser -u quartell-exporter -- quartell-exporter --config.file="$work/exporter.yml" \
    --web.listen-address="$addr:9630" >"$work/exporter.log" 2>&1 &
  pids+=($!)
  answer=
  for _ in $(seq 100); do
    answer=$(curl -fsS --max-time 15 "http://$addr:9630/probe?target=$target" 2>/dev/null) && break
    kill -0 "${pids[-1]}" 2>/dev/null || { cat "$work/exporter.log" >&2; fail "quartell-exporter did not start"; }
    sleep 0.1
  done
  grep -qx 'quartell_up 1' <<<"$answer" ||
    { echo "$answer" >&2; cat "$work/exporter.log" >&2; fail "the probe of $target did not answer quartell_up 1"; }
  echo "quartell-exporter: probe of $target answered quartell_up 1"
fi

for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
pids=()

step "removing"
DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -qq "${built[@]}" >/dev/null
# Only the configuration may stay after a removal.
while read -r f; do
  [ -d "$f" ] && continue
  if [ -e "$f" ] || [ -L "$f" ]; then
    [[ "$f" == /etc/* ]] || fail "$f is left after removing the packages"
  fi
done <"$work/files"
if has quartell-exporter; then
  [ -f /etc/quartell/exporter.yml ] || fail "removing quartell-exporter deleted its configuration"
fi

step "purging"
# apt knows the removed packages no more (they came from files, not from a repository).
kept=()
for p in "${built[@]}"; do known "$p" && kept+=("$p"); done
if ((${#kept[@]})); then $sudo dpkg --purge "${kept[@]}" >/dev/null; fi
for p in "${built[@]}"; do
  ! known "$p" || fail "dpkg still knows $p after the purge"
done
while read -r f; do
  [ -d "$f" ] && continue
  if [ -e "$f" ] || [ -L "$f" ]; then fail "$f is left after purging the packages"; fi
done <"$work/files"
while read -r d; do
  [ -e "$d" ] && fail "$d, made by the packages, is left after purging them"
done <"$work/new-dirs"
leftover=$(find /etc/systemd /var/lib/systemd -name 'quartell-exporter*' 2>/dev/null || true)
[ -z "$leftover" ] || fail "the exporter's unit is still known after the purge: $leftover"
has quartell-exporter && echo "the system user quartell-exporter stays, as Debian keeps system users"
echo "nothing of the packages is left"

echo "package-check: done in $((SECONDS - start)) s"

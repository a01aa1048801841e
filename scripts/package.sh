#!/usr/bin/env bash
# Makes the Debian packages from an existing build (the README's, or CI's release build) into
# dist/: scripts/package.sh [build-dir] (default build). Nothing is compiled beyond what the
# build is missing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
dist=${QUARTELL_DIST_DIR:-$top/dist}

if [ ! -f "$build/CPackConfig.cmake" ]; then
  echo "package.sh: $build holds no configured build; build first (cmake -S . -B build && cmake --build build -j2)" >&2
  exit 1
fi
for tool in dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null; then
    echo "package.sh: $tool is missing; install the packaging tools with scripts/deps.sh" >&2
    exit 1
  fi
done

# The packages' programs, built if they are not yet (a no-op after a full build).
components=$(sed -n 's/^set(CPACK_COMPONENTS_ALL "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
targets=(quartell-cli quartell-setup clocksim)
for t in quartell quartell-exporter; do
  if [[ ";$components;" == *";$t;"* ]]; then targets+=("$t"); fi
done
cmake --build "$build" -j2 --target "${targets[@]}"

# An install rule without a component would be left out of every package: refuse it here rather
# than ship a package without, say, its manual page.
stray=$(mktemp -d)
trap 'rm -rf "$stray"' EXIT
cmake --install "$build" --component Unspecified --prefix "$stray" >/dev/null
if [ -n "$(find "$stray" -type f -print -quit)" ]; then
  echo "package.sh: these installed files belong to no package (give their install() a COMPONENT):" >&2
  (cd "$stray" && find . -type f | sed 's|^\./|  |') >&2
  exit 1
fi

mkdir -p "$dist"
rm -f "$dist"/quartell*.deb
cpack --config "$build/CPackConfig.cmake" -B "$build/_packages" >"$build/_packages.log" 2>&1 || {
  cat "$build/_packages.log" >&2
  echo "package.sh: cpack failed (its output is above)" >&2
  exit 1
}
mv "$build/_packages"/*.deb "$dist"/
ls -1 "$dist"/*.deb

#!/usr/bin/env bash
# Installs the Debian 12 packages QUARTELL needs to build, test and run; skips what is there.
set -euo pipefail
packages=(
  cmake g++ make pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libgl-dev
  openssl libssl-dev geographiclib-tools
  clang libclang-rt-14-dev
  xvfb xauth dbus-daemon
  nlohmann-json3-dev
  libyaml-cpp-dev libcpp-httplib-dev prometheus
  dpkg-dev lintian desktop-file-utils appstream man-db curl
  tshark
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

#!/usr/bin/env bash
# Installs every Debian package that building, testing, benchmarking and the demo need.
# Idempotent: when everything is present it changes nothing and downloads nothing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config g++ clang
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3
  libcli11-dev
  libicu-dev nlohmann-json3-dev
  snmpd snmp libsnmp-dev
  qt6-base-dev libgl-dev
  libzxing-dev libzint-dev libzbar-dev
  libcurl4-openssl-dev python3-pyftpdlib python3-openssl python3-asyncssh
  pybind11-dev python3-dev
  xvfb xauth
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"

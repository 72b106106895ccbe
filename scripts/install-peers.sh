#!/usr/bin/env bash
# Installs, from Debian's packages and only when missing, what the peer
# comparisons and the host tests need: PROJ and GeographicLib (the
# independent libraries our results are checked against), pkg-config to find
# GeographicLib, python3 for the ctypes host and Google Benchmark for the
# benchmark beside the peers. Safe to run any number of
# times; does nothing when everything is present.
set -euo pipefail
packages=(libproj-dev proj-bin libgeographiclib-dev pkg-config python3 libbenchmark-dev)
missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null |
      grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "install-peers: installing ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y \
  --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Installs, with apt-get and only when missing, the Debian packages of the
# named groups of scripts/dependencies.txt (every group when none is named).
# Safe to run any number of times: does nothing when all is installed.
#   scripts/install-deps.sh [GROUP...]
set -euo pipefail
list="$(cd "$(dirname "$0")" && pwd)/dependencies.txt"
groups=("$@")
packages=()
while IFS= read -r line; do
  case "$line" in '#'* | '') continue ;; esac
  group=${line%%:*}
  if [ ${#groups[@]} -eq 0 ] || printf '%s\n' "${groups[@]}" | grep -qx "$group"; then
    read -r -a names <<<"${line#*:}"
    packages+=("${names[@]}")
  fi
done <"$list"
if [ ${#groups[@]} -gt 0 ] && [ ${#packages[@]} -eq 0 ]; then
  echo "install-deps: no such group: ${groups[*]}" >&2
  exit 2
fi
missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null |
      grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
if printf '%s\n' "${missing[@]}" | grep -q ':i386$' &&
    ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo[@]}" dpkg --add-architecture i386
fi
echo "install-deps: installing ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q \
  --no-install-recommends "${missing[@]}"

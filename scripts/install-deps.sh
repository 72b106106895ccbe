#!/usr/bin/env bash
# Installs, with apt-get and only when missing, the Debian packages of the
# named groups of scripts/dependencies.txt (every group when none is named).
# Safe to run any number of times: does nothing when all is installed.
#   scripts/install-deps.sh [GROUP...]
# Installing needs root, or sudo. Its own lines go to stderr; apt's output
# goes to a temporary log file, printed (and kept) when apt fails.
set -euo pipefail
list="$(cd "$(dirname "$0")" && pwd)/dependencies.txt"
say() { echo "install-deps: $*" >&2; }
groups=("$@")
packages=()
found=()
while IFS= read -r line; do
  case "$line" in '#'* | '') continue ;; esac
  group=${line%%:*}
  # Every group, when none is named, but web-npm only without an npm: with
  # NodeSource's nodejs (which brings its own npm) Debian's npm conflicts.
  if [ ${#groups[@]} -eq 0 ] && [ "$group" = web-npm ] && command -v npm >/dev/null; then
    continue
  fi
  if [ ${#groups[@]} -eq 0 ] || printf '%s\n' "${groups[@]}" | grep -qx "$group"; then
    read -r -a names <<<"${line#*:}"
    packages+=("${names[@]}")
    found+=("$group")
  fi
done <"$list"
for group in "${groups[@]}"; do
  if ! printf '%s\n' "${found[@]}" | grep -qx "$group"; then
    say "no such group: $group (the groups are in $list)"
    exit 2
  fi
done
missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null |
      grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
# The same package named by two groups is installed once.
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | awk '!seen[$0]++')

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    say "the Debian packages ${missing[*]} are missing, and installing them"
    say "needs root or sudo (not installed): run this command as root, or as"
    say "root install sudo (apt-get install sudo) and let this user use it."
    exit 1
  fi
  sudo=(sudo)
fi
log=$(mktemp -t install-deps.XXXXXX.log)
run() {
  if ! "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive "$@" >>"$log" 2>&1; then
    say "failed: $* (its output, from $log, follows)"
    cat "$log" >&2
    exit 1
  fi
}
if printf '%s\n' "${missing[@]}" | grep -q ':i386$' &&
    ! dpkg --print-foreign-architectures | grep -qx i386; then
  run dpkg --add-architecture i386
fi
say "installing ${missing[*]}"
run apt-get update -q
run apt-get install -y -q --no-install-recommends "${missing[@]}"
rm -f "$log"
say "installed ${#missing[@]} packages"

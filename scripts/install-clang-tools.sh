#!/usr/bin/env bash
# Installs, only when missing, what the fuzzing, ThreadSanitizer and
# clang-tidy builds need: clang with its sanitizer and libFuzzer runtimes,
# and clang-tidy. Idempotent; uses apt-get.
set -euo pipefail
need=()
command -v clang >/dev/null 2>&1 || need+=(clang)
command -v clang++ >/dev/null 2>&1 || need+=(clang)
command -v clang-tidy >/dev/null 2>&1 || need+=(clang-tidy)
if ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a \
    >/dev/null 2>&1; then
  need+=(libclang-rt-dev)
fi
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${need[@]}"
fi

#!/usr/bin/env bash
# Builds the npm package's two WebAssembly modules from the project's own
# sources with clang 14 and lld for wasm32-wasi (cmake/toolchain-wasm32-wasi.cmake),
# offline: js/tessaloc.wasm (scalar) and js/tessaloc-simd.wasm (SIMD128),
# each optimised again by binaryen's wasm-opt when it is there.
#   scripts/build-wasm.sh [build-dir]     (default build/wasm)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build/wasm"}
jobs=$(( $(nproc) < 6 ? $(nproc) : 6 ))
for kind in scalar simd; do
  simd=OFF name=tessaloc
  if [ "$kind" = simd ]; then simd=ON name=tessaloc-simd; fi
  cmake -S "$root" -B "$build/$kind" -Wno-dev -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-wasm32-wasi.cmake" \
    -DTESSALOC_WASM_SIMD=$simd >/dev/null
  cmake --build "$build/$kind" -j "$jobs" --target tessaloc_wasm tessaloc_wasm_result_table tessaloc_wasm_array_table
  module="$build/$kind/js/wasm/$name.wasm"
  if command -v wasm-opt >/dev/null; then
    features=(--enable-bulk-memory --enable-sign-ext --enable-mutable-globals --enable-nontrapping-float-to-int)
    if [ "$kind" = simd ]; then features+=(--enable-simd); fi
    wasm-opt -O3 "${features[@]}" "$module" -o "$root/js/$name.wasm"
  else
    cp "$module" "$root/js/$name.wasm"
  fi
done
ls -l "$root/js/tessaloc.wasm" "$root/js/tessaloc-simd.wasm"

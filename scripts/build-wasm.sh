#!/usr/bin/env bash
# Builds the npm package's two WebAssembly modules from the project's own
# sources with clang 14 and lld for wasm32-wasi (cmake/toolchain-wasm32-wasi.cmake),
# offline: js/tessaloc.wasm (scalar) and js/tessaloc-simd.wasm (SIMD128).
# (binaryen's wasm-opt -O3 afterwards changed neither size nor speed
# measurably: 139 085 against 138 884 bytes gzip, 160 against 157 ns a
# point; again with the CRS code, 112-117 against 106-131 ns; it is not
# run.)
# and the converter page: web/ with the package's files beside it, in
# build-dir/web (serve it, e.g. python3 -m http.server -b 127.0.0.1 -d build/wasm/web).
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
  cp "$module" "$root/js/$name.wasm"
done
rm -rf "$build/web"
mkdir -p "$build/web"
cp "$root"/web/index.html "$root"/web/app.js "$root"/web/style.css "$build/web/"
cp "$root"/js/tessaloc.js "$root"/js/tessaloc.wasm "$root"/js/tessaloc-simd.wasm "$build/web/"
for name in tessaloc tessaloc-simd; do
  gzip -9nc "$root/js/$name.wasm" >"$build/web/$name.wasm.gz"
done
for f in "$build"/web/*; do
  printf '%8d bytes %8d gzip  %s\n' "$(stat -c %s "$f")" "$(gzip -9c "$f" | wc -c)" "${f#"$root"/}"
done

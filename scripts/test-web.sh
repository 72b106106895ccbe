#!/usr/bin/env bash
# The WebAssembly build and what stands on it: both modules and the
# converter page (scripts/build-wasm.sh), the npm package's tests under
# node --test (bit identity with the native library, the interface, the
# packed package), and the page in headless Chromium against the tessaloc
# command (web/test/browser.mjs, screenshots in BUILD/web-test).
#   scripts/test-web.sh [native-build-dir]     (default build, with tests on)
# The native build gives the references: the tessaloc command, the result
# tables and js/'s reference program. playwright-core comes from the npm
# registry (web/test/package-lock.json); it downloads no browser, the test
# drives the chromium on PATH.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-"$root/build"}" && pwd)
"$root/scripts/install-deps.sh" web
command -v npm >/dev/null || "$root/scripts/install-deps.sh" web-npm
node -e 'if (+process.versions.node.split(".")[0] < 18) { console.error(`Node ${process.version}: 18 or later needed`); process.exit(1); }'
jobs=$(( $(nproc) < 6 ? $(nproc) : 6 ))
cmake --build "$build" -j "$jobs" --target tessaloc_tool tessaloc_js_reference result_table array_table
"$root/scripts/build-wasm.sh" "$build/wasm"
echo "== the npm package (node --test)"
(cd "$root/js" && TESSALOC_BUILD="$build" TESSALOC_WASM_BUILD="$build/wasm" node --test test/*.test.js)
echo "== the converter page in headless Chromium"
(cd "$root/web/test" && npm ci --no-audit --no-fund --loglevel=error)
node "$root/web/test/browser.mjs" "$build/wasm/web" "$build" "$build/web-test"

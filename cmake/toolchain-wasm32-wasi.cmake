# Cross toolchain for WebAssembly (wasm32-wasi) with Debian's clang 14, lld
# (wasm-ld), wasi-libc, libc++-14-dev-wasm32 and libclang-rt-14-dev-wasm32
# (scripts/install-deps.sh web installs them).
#
#   cmake -S . -B build/wasm -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-wasm32-wasi.cmake
#         [-DTESSALOC_WASM_SIMD=ON]
#
# The build makes only the libraries and js/wasm's module (TESSALOC_WASM);
# scripts/build-wasm.sh builds both modules of the npm package. The numerics
# flags of the project apply unchanged (-ffp-contract=off: WebAssembly has no
# fused multiply-add before relaxed SIMD, which is never enabled here).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(TESSALOC_WASM ON CACHE BOOL "WebAssembly build (libraries and the npm package's module only)" FORCE)

find_program(CMAKE_C_COMPILER NAMES clang-14 clang REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES clang++-14 clang++ REQUIRED)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)

# No exceptions in WebAssembly MVP: libc++ for wasm32 is built without them.
# clang 14's -Wbitwise-instead-of-logical is off: the lane-wise '&' of
# booleans in the shared templates is deliberate (one code for a double and
# for a batch of lanes, no branch).
set(CMAKE_CXX_FLAGS_INIT "-fno-exceptions -Wno-bitwise-instead-of-logical")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld")

set(CMAKE_FIND_ROOT_PATH /usr/lib/wasm32-wasi /usr/include/wasm32-wasi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# Programs run under Node's WASI (tests of the build itself).
find_program(TESSALOC_NODE NAMES node NO_CACHE)

# wasi-libc has pthread's header and stubs but no threads; the engine is
# built without them (TESSALOC_ARRAY_NO_THREADS). FindThreads is told that
# the C library is enough, so that it links no library of its guessing.
set(CMAKE_HAVE_LIBC_PTHREAD 1 CACHE INTERNAL "")

# Cross toolchain for 64-bit Windows (x64) with the MinGW-w64 compilers of
# Debian's g++-mingw-w64-x86-64 package (scripts/install-deps.sh installs
# them).
#
#   cmake -S . -B build-windows64 \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake
#
# The same sources and link options as the 32-bit DLL; the functions use the
# x64 calling convention of Windows, the only one the platform has (the
# header's TESSALOC_CALL is empty there). Programs run under 64-bit wine
# when it is installed, so ctest can run the cross-built tests on this
# machine (mingw-w64.cmake). Debian's wine64 package puts the 64-bit loader
# in /usr/lib/wine; other systems have it on the PATH.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(TESSALOC_MINGW_PREFIX x86_64-w64-mingw32)
set(TESSALOC_WINE_ARCH win64)
find_program(TESSALOC_WINE NAMES wine64 PATHS /usr/lib/wine NO_CACHE)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

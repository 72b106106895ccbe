# Cross toolchain for 32-bit Windows with the MinGW-w64 compilers of Debian's
# g++-mingw-w64-i686 package (scripts/install-deps.sh installs them).
#
#   cmake -S . -B build-windows \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake
#
# Programs run under 32-bit wine when it is installed, so ctest can run the
# cross-built tests on this machine (mingw-w64.cmake).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(TESSALOC_MINGW_PREFIX i686-w64-mingw32)
set(TESSALOC_WINE_ARCH win32)
find_program(TESSALOC_WINE NAMES wine NO_CACHE)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

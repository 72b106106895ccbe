# Cross toolchain for 64-bit ARM Linux (aarch64) with the compilers of
# Debian's g++-aarch64-linux-gnu package (scripts/install-deps.sh installs
# them).
#
#   cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake
#
# The numerics flags of the project apply unchanged: -ffp-contract=off
# matters here, since GCC for aarch64 otherwise fuses multiplies and adds
# into fmadd. Programs run under qemu-user with Debian's aarch64 libraries
# (/usr/aarch64-linux-gnu), so ctest can run the cross-built tests on this
# machine.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(TESSALOC_CROSS_PREFIX aarch64-linux-gnu)
find_program(CMAKE_C_COMPILER NAMES ${TESSALOC_CROSS_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${TESSALOC_CROSS_PREFIX}-g++ REQUIRED)

set(TESSALOC_CROSS_SYSROOT /usr/${TESSALOC_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH ${TESSALOC_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TESSALOC_QEMU NAMES qemu-aarch64 qemu-aarch64-static NO_CACHE)
if(TESSALOC_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TESSALOC_QEMU} -L ${TESSALOC_CROSS_SYSROOT})
endif()

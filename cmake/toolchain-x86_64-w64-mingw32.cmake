# Cross toolchain for 64-bit Windows (x64) with the MinGW-w64 compilers of
# Debian's g++-mingw-w64-x86-64 package (scripts/install-deps.sh installs
# them).
#
#   cmake -S . -B build-windows64 \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake
#
# The same sources and link options as the 32-bit DLL; the functions use the
# x64 calling convention of Windows, the only one the platform has (the
# header's TESSALOC_CALL is empty there). The posix thread flavour of the
# compilers is used: it provides std::thread (the test suite calls the
# library from several threads), and the library itself uses no threads.
# Programs run under 64-bit wine when it is installed, so ctest can run the
# cross-built tests on this machine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(TESSALOC_MINGW_PREFIX x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${TESSALOC_MINGW_PREFIX}-gcc-posix
                                     ${TESSALOC_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${TESSALOC_MINGW_PREFIX}-g++-posix
                                       ${TESSALOC_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${TESSALOC_MINGW_PREFIX}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${TESSALOC_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# wine runs quiet and headless in a 64-bit prefix of its own inside the build
# directory, so that ctest needs no set-up and leaves ~/.wine alone. Debian's
# wine64 package puts the 64-bit loader in /usr/lib/wine; other systems have
# it on the PATH.
find_program(TESSALOC_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CACHE)
if(TESSALOC_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${CMAKE_COMMAND} -E env --unset=DISPLAY WINEDEBUG=-all WINEARCH=win64
      WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEDLLOVERRIDES=mscoree,mshtml=
      ${TESSALOC_WINE64})
endif()

# Programs carry their GCC, C++ and thread runtimes, so that they run with
# nothing on the DLL search path but what Windows always has.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

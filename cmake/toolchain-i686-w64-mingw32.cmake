# Cross toolchain for 32-bit Windows with the MinGW-w64 compilers of Debian's
# g++-mingw-w64-i686 package (scripts/install-deps.sh installs them).
#
#   cmake -S . -B build-windows \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake
#
# The posix thread flavour of the compilers is used: it provides std::thread
# (the test suite calls the library from several threads), and the library
# itself uses no threads. Programs run under wine when it is installed, so
# ctest can run the cross-built tests on this machine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(TESSALOC_MINGW_PREFIX i686-w64-mingw32)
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

# wine runs quiet and headless in a 32-bit prefix of its own inside the build
# directory, so that ctest needs no set-up and leaves ~/.wine alone.
find_program(TESSALOC_WINE NAMES wine)
if(TESSALOC_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${CMAKE_COMMAND} -E env --unset=DISPLAY WINEDEBUG=-all WINEARCH=win32
      WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEDLLOVERRIDES=mscoree,mshtml=
      ${TESSALOC_WINE})
endif()

# Programs carry their GCC, C++ and thread runtimes, so that they run with
# nothing on the DLL search path but what Windows always has.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

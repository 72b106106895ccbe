# What the two Windows toolchain files share: the MinGW-w64 compilers named
# by TESSALOC_MINGW_PREFIX, the target's libraries only, and wine as the
# emulator when TESSALOC_WINE (the loader) is found, in the prefix kind
# TESSALOC_WINE_ARCH (win32 or win64).
#
# The posix thread flavour of the compilers is used: it provides std::thread
# (the array engine and the test suite start threads).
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

# wine runs quiet and headless in a prefix of its own inside the build
# directory, so that ctest needs no set-up and leaves ~/.wine alone.
if(TESSALOC_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${CMAKE_COMMAND} -E env --unset=DISPLAY WINEDEBUG=-all WINEARCH=${TESSALOC_WINE_ARCH}
      WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEDLLOVERRIDES=mscoree,mshtml=
      ${TESSALOC_WINE})
endif()

# Programs carry their GCC, C++ and thread runtimes, so that they run with
# nothing on the DLL search path but what Windows always has.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

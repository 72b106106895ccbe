# Link-time optimisation of the library, so that each exported function
# inlines the whole conversion pipeline from its several source files and
# computes only the result it returns. On by default with GCC (whose linker
# plugin also lets programs built without it link the static library);
# off in Debug and sanitizer builds, with other compilers, and wherever the
# toolchain cannot do it. The results are the same either way: the numerics
# flags forbid contraction and fast-math in every case.
include(CheckIPOSupported)
check_ipo_supported(RESULT TESSALOC_IPO_SUPPORTED OUTPUT TESSALOC_IPO_MESSAGE LANGUAGES CXX)
set(TESSALOC_LTO_DEFAULT OFF)
if(TESSALOC_IPO_SUPPORTED AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT TESSALOC_SANITIZE)
  set(TESSALOC_LTO_DEFAULT ON)
endif()
option(TESSALOC_LTO "Link-time optimisation of the library" ${TESSALOC_LTO_DEFAULT})

function(tessaloc_optimise_across_files)
  if(TESSALOC_LTO AND TESSALOC_IPO_SUPPORTED)
    foreach(target IN LISTS ARGN)
      set_property(TARGET ${target} PROPERTY INTERPROCEDURAL_OPTIMIZATION_RELEASE ON)
      set_property(TARGET ${target} PROPERTY INTERPROCEDURAL_OPTIMIZATION_RELWITHDEBINFO ON)
    endforeach()
  endif()
endfunction()

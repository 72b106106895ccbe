# Link-time optimisation of the library, so that each exported function
# inlines the whole conversion pipeline from its several source files and
# computes only the result it returns. Off in Debug builds and wherever the
# toolchain cannot do it (the results are the same either way: the numerics
# flags forbid contraction and fast-math in every case).
include(CheckIPOSupported)
check_ipo_supported(RESULT TESSALOC_IPO_SUPPORTED OUTPUT TESSALOC_IPO_MESSAGE LANGUAGES CXX)
option(TESSALOC_LTO "Link-time optimisation of the library" ${TESSALOC_IPO_SUPPORTED})

function(tessaloc_optimise_across_files)
  if(TESSALOC_LTO AND TESSALOC_IPO_SUPPORTED)
    foreach(target IN LISTS ARGN)
      set_property(TARGET ${target} PROPERTY INTERPROCEDURAL_OPTIMIZATION_RELEASE ON)
      set_property(TARGET ${target} PROPERTY INTERPROCEDURAL_OPTIMIZATION_RELWITHDEBINFO ON)
    endforeach()
  endif()
endfunction()

# Checks that each object file of OBJECTS ('|' between them) of the kernel
# variant VARIANT defines no global or weak symbol whose name does not carry
# the variant (kernel_avx2, a namespace or a SIMD type named after the set):
# the linker keeps one copy of each weak symbol for the whole library, and a
# copy compiled for a wider instruction set must never serve baseline code.
string(REPLACE "|" ";" objects "${OBJECTS}")
if(NOT objects)
  message(FATAL_ERROR "no object files of the variant ${VARIANT}")
endif()
foreach(object IN LISTS objects)
  execute_process(COMMAND ${NM} -C --defined-only ${object}
    OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${object}")
  endif()
  string(REPLACE "\n" ";" lines "${out}")
  set(foreign "")
  set(own 0)
  foreach(line IN LISTS lines)
    # Global (upper case) and weak (W, V, u) symbols; local ones are private.
    if(line MATCHES "^[0-9a-fA-F]* ([A-Zuvw]) (.*)$")
      set(name "${CMAKE_MATCH_2}")
      if(name MATCHES "^DW\\.ref\\.")
        # The unwinder's pointer to the personality routine: data, not code.
      elseif(name MATCHES "${VARIANT}")
        math(EXPR own "${own} + 1")
      else()
        list(APPEND foreign "${name}")
      endif()
    endif()
  endforeach()
  if(foreign)
    string(REPLACE ";" "\n  " foreign "${foreign}")
    message(FATAL_ERROR "${object} defines symbols that baseline code could "
                        "share:\n  ${foreign}")
  endif()
  if(own EQUAL 0)
    message(FATAL_ERROR "${object} defines nothing named after ${VARIANT}")
  endif()
endforeach()

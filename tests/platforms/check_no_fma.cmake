# Disassembles each of LIBRARIES with OBJDUMP and fails on any fused
# multiply-add or multiply-subtract instruction, scalar or vector:
#   aarch64: fmadd, fmsub, fnmadd, fnmsub, fmla, fmls (and their by-element
#            and widening forms);
#   x86:     the FMA3 and FMA4 forms vfmadd..., vfmsub..., vfnmadd...,
#            vfnmsub..., vfmaddsub..., vfmsubadd....
#
#   cmake -DOBJDUMP=<objdump> -DPROCESSOR=<CMAKE_SYSTEM_PROCESSOR>
#         "-DLIBRARIES=<files>" -P check_no_fma.cmake
cmake_minimum_required(VERSION 3.25)
if(PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(fused "fn?madd|fn?msub|fmla[l2]*|fmls[l2]*")
else()
  set(fused "vfn?m(add|sub)[a-z0-9]*|vfm(addsub|subadd)[a-z0-9]*")
endif()
set(errors "")
foreach(library IN LISTS LIBRARIES)
  execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${library}
                  OUTPUT_VARIABLE code RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -d ${library} failed")
  endif()
  string(REGEX MATCHALL "\n *[0-9a-f]+:\t(${fused})[ \t][^\n]*" found "${code}")
  list(LENGTH found count)
  string(REGEX MATCHALL "\n *[0-9a-f]+:\t" instructions "${code}")
  list(LENGTH instructions total)
  if(total EQUAL 0)
    string(APPEND errors "  ${library}: no instructions disassembled\n")
  elseif(count GREATER 0)
    list(SUBLIST found 0 5 shown)
    string(APPEND errors "  ${library}: ${count} fused multiply-add(s):${shown}\n")
  else()
    message(STATUS "${library}: ${total} instructions, none fused")
  endif()
endforeach()
if(errors)
  message(FATAL_ERROR "fused multiply-add in the library's code:\n${errors}")
endif()

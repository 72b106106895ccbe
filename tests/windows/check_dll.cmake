# Reads the built libTessaloc.dll back with the cross binutils and checks its
# Windows interface:
#   - machine type: MACHINE is i386 (a PE32 image for 32-bit Windows) or
#     x86-64 (a PE32+ image for 64-bit Windows);
#   - export directory: module name, exactly the names of EXPORTS as ordinals
#     1, 2, ... in list order, undecorated, no forwarded entries;
#   - imports: no DLL but KERNEL32.dll and msvcrt.dll;
#   - calling convention: on i386 every return of an exported function
#     removes its arguments, as stdcall does (8 bytes for the one-double DD_
#     functions, 132 for the seventeen conversion arguments: sixteen doubles
#     and one int32); on x86-64, the one convention of the platform, the
#     caller removes them and every return is a plain ret;
#   - SSE2 arithmetic: the library's own functions contain no x87 arithmetic
#     and nothing that loads a floating-point control setting;
#   - version resource: the version numbers and strings.
#
#   cmake -DDLL=<dll> -DMACHINE=i386|x86-64 -DOBJDUMP=<objdump>
#         -DWINDRES=<windres> "-DEXPORTS=<names>" -P check_dll.cmake
cmake_minimum_required(VERSION 3.25)

set(errors "")
macro(report message)
  string(APPEND errors "  ${message}\n")
endmacro()

function(run out_var)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed: ${err}")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

# --- Machine type ------------------------------------------------------------
# objdump names the object format from the COFF machine field (0x14c i386,
# 0x8664 x86-64) and prints the optional header's magic (010b PE32, 020b
# PE32+).
if(MACHINE STREQUAL "i386")
  set(want_format "pei-i386")
  set(want_magic "010b")
elseif(MACHINE STREQUAL "x86-64")
  set(want_format "pei-x86-64")
  set(want_magic "020b")
else()
  message(FATAL_ERROR "MACHINE must be i386 or x86-64, not '${MACHINE}'")
endif()
run(headers ${OBJDUMP} -p ${DLL})
string(REGEX MATCH "file format ([^\n]+)" _ "${headers}")
if(NOT CMAKE_MATCH_1 STREQUAL want_format)
  report("machine type: file format '${CMAKE_MATCH_1}', want '${want_format}'")
endif()
string(REGEX MATCH "\nMagic[ \t]+([0-9a-fA-F]+)" _ "${headers}")
if(NOT CMAKE_MATCH_1 STREQUAL want_magic)
  report("optional header magic '${CMAKE_MATCH_1}', want '${want_magic}'")
endif()

# --- Export directory and imports -----------------------------------------
string(REGEX MATCH "ImageBase[ \t]+([0-9a-fA-F]+)" _ "${headers}")
set(image_base "0x${CMAKE_MATCH_1}")
string(REGEX MATCH "\nName [ \t]+[0-9a-fA-F]+ ([^\n]+)" _ "${headers}")
if(NOT CMAKE_MATCH_1 STREQUAL "libTessaloc.dll")
  report("module name is '${CMAKE_MATCH_1}', not libTessaloc.dll")
endif()
string(REGEX MATCH "Ordinal Base ([0-9]+)" _ "${headers}")
if(NOT CMAKE_MATCH_1 STREQUAL "1")
  report("ordinal base is '${CMAKE_MATCH_1}', not 1")
endif()

# Export address table: "[   0] +base[   1] 1a60 Export RVA"; a forwarded
# entry reads "Forwarder RVA".
string(REGEX MATCHALL "\\[ *[0-9]+\\] \\+base\\[ *[0-9]+\\] +[0-9a-fA-F]+ [A-Za-z]+ RVA"
       address_entries "${headers}")
set(rvas "")
foreach(entry IN LISTS address_entries)
  string(REGEX MATCH "\\+base\\[ *([0-9]+)\\] +([0-9a-fA-F]+) ([A-Za-z]+)" _ "${entry}")
  if(NOT CMAKE_MATCH_3 STREQUAL "Export")
    report("ordinal ${CMAKE_MATCH_1} is a forwarder")
  endif()
  list(APPEND rvas "${CMAKE_MATCH_2}")
endforeach()

# Name table, in name order; with names sorted like the list, the ordinal of
# the n-th name must be n + 1. objdump lists "[   0] DD_Deg" after
# "[Ordinal/Name Pointer] Table" with the index into the address table.
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]+\\[ *[0-9]+\\] [^\n]+\n)+)"
       _ "${headers}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" name_entries "${CMAKE_MATCH_1}")
set(names "")
set(ordinals "")
foreach(entry IN LISTS name_entries)
  string(REGEX MATCH "\\[ *([0-9]+)\\] (.+)" _ "${entry}")
  list(APPEND ordinals "${CMAKE_MATCH_1}")
  list(APPEND names "${CMAKE_MATCH_2}")
endforeach()
list(LENGTH EXPORTS count)
list(LENGTH names name_count)
list(LENGTH rvas rva_count)
if(NOT name_count EQUAL count OR NOT rva_count EQUAL count)
  report("${name_count} names and ${rva_count} addresses exported, want ${count}")
endif()
set(expected_ordinals "")
foreach(i RANGE 1 ${count})
  math(EXPR index "${i} - 1")
  list(APPEND expected_ordinals "${index}")
endforeach()
if(NOT names STREQUAL EXPORTS OR NOT ordinals STREQUAL expected_ordinals)
  report("exports ${names} at address-table slots ${ordinals}; want ${EXPORTS} as ordinals 1 to ${count}")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
list(TRANSFORM imports REPLACE "^DLL Name: " "")
foreach(import IN LISTS imports)
  if(NOT import MATCHES "^(KERNEL32|msvcrt)\\.dll$")
    report("imports ${import}")
  endif()
endforeach()

# --- Code of the exported functions ----------------------------------------
run(code ${OBJDUMP} -d --no-show-raw-insn ${DLL})
string(REPLACE ";" "," code "${code}")  # keep CMake lists intact
string(REPLACE "\n" ";" code_lines "${code}")

# Addresses of the exports, from the export table.
set(export_addresses "")
foreach(rva IN LISTS rvas)
  math(EXPR address "${image_base} + 0x${rva}" OUTPUT_FORMAT HEXADECIMAL)
  string(REGEX REPLACE "^0x" "" address "${address}")
  list(APPEND export_addresses "${address}")
endforeach()

# Walk the disassembly function by function. A function of our own is an
# export or a member of the tessaloc namespace (_ZN8tessaloc on x86-64,
# __ZN8tessaloc on i386); the runtimes linked in are not examined.
set(x87_arithmetic "f(add|sub|subr|mul|div|divr|sqrt|sin|cos|sincos|patan|ptan|prem|prem1|rndint|scale|yl2x|yl2xp1|2xm1|iadd|isub|imul|idiv|ist|istp|isttp)p?")
set(control_loads "fldcw|fninit|finit|fldenv|frstor|fxrstor|ldmxcsr")
set(function "")
set(function_address "")
set(returns "")
function(finish_export)
  list(FIND export_addresses "${function_address}" slot)
  if(slot LESS 0)
    return()
  endif()
  list(GET names ${slot} name)  # names and slots coincide, checked above
  if(MACHINE STREQUAL "x86-64")
    set(want "ret")
  elseif(name MATCHES "^DD_")
    set(want "ret    $0x8")
  else()
    set(want "ret    $0x84")
  endif()
  list(REMOVE_DUPLICATES returns)
  if(NOT returns STREQUAL want)
    string(APPEND errors "  ${name} returns with '${returns}', want '${want}'\n")
    set(errors "${errors}" PARENT_SCOPE)
  endif()
endfunction()
set(own_functions 0)
foreach(line IN LISTS code_lines)
  if(line MATCHES "^0*([0-9a-f]+) <([^>]+)>:$")
    finish_export()
    set(function_address "${CMAKE_MATCH_1}")
    set(function "${CMAKE_MATCH_2}")
    set(returns "")
    set(own OFF)
    list(FIND export_addresses "${function_address}" slot)
    if(slot GREATER_EQUAL 0 OR function MATCHES "ZN8tessaloc")
      set(own ON)
      math(EXPR own_functions "${own_functions} + 1")
    endif()
  elseif(own AND line MATCHES "^ *[0-9a-f]+:\t(ret[^\n]*)$")
    string(STRIP "${CMAKE_MATCH_1}" ret)
    list(APPEND returns "${ret}")
  elseif(own AND line MATCHES "^ *[0-9a-f]+:\t(${x87_arithmetic}|${control_loads})([ \t]|$)")
    report("${function}: ${CMAKE_MATCH_1}")
  endif()
endforeach()
finish_export()
# At least the exports; with link-time optimisation they hold all of the
# library's code, the internal functions being inlined into them.
if(own_functions LESS count)
  report("found only ${own_functions} functions of the library")
endif()

# --- Version resource --------------------------------------------------------
execute_process(COMMAND ${WINDRES} -i ${DLL} -O rc OUTPUT_VARIABLE resources
                ERROR_VARIABLE windres_error RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  report("no version resource: ${windres_error}")
endif()
# Language 9, 1, block 040904b0 and translation 0x409, 1200: U.S. English,
# Unicode strings. FILETYPE 0x2 is a DLL.
foreach(pattern "LANGUAGE 9, 1" "FILEVERSION 1, 0, 0, 1" "PRODUCTVERSION 1, 0, 0, 1"
        "FILETYPE 0x2"
        "BLOCK \"040904b0\"" "VALUE \"Translation\", 0x409, 1200")
  string(FIND "${resources}" "${pattern}" at)
  if(at LESS 0)
    report("version resource lacks '${pattern}'")
  endif()
endforeach()
set(strings
  "FileVersion=1, 0, 0, 1"
  "ProductVersion=1, 0, 0, 1"
  "FileDescription=libTessaloc DLL"
  "InternalName=libTessaloc"
  "OriginalFilename=libTessaloc.DLL"
  "ProductName=Tessaloc Dynamic Link Library"
  "LegalTrademarks="
  "PrivateBuild="
  "SpecialBuild=")
foreach(pair IN LISTS strings)
  string(REGEX MATCH "^([^=]+)=(.*)$" _ "${pair}")
  set(key "${CMAKE_MATCH_1}")
  set(want "${CMAKE_MATCH_2}")
  string(REGEX MATCH "VALUE \"${key}\", \"([^\"]*)\"" _ "${resources}")
  if(NOT CMAKE_MATCH_0 OR NOT CMAKE_MATCH_1 STREQUAL want)
    report("${key} is '${CMAKE_MATCH_1}', want '${want}'")
  endif()
endforeach()
# Comments: one sentence.
string(REGEX MATCH "VALUE \"Comments\", \"([^\"]*)\"" _ "${resources}")
if(NOT CMAKE_MATCH_1 MATCHES "^[A-Z][^.]+\\.$")
  report("Comments '${CMAKE_MATCH_1}' is not one sentence")
endif()

if(errors)
  message(FATAL_ERROR "${DLL}:\n${errors}")
endif()
message(STATUS "${DLL}: exports ${names}, imports ${imports}")

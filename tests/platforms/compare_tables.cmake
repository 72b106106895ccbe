# Runs the native result_table and compares its table with the one the
# cross-built program wrote: identical, byte for byte, or the test fails and
# shows the first differing lines (call number, arguments | results).
#
#   cmake -DNATIVE=<native result_table> -DTABLE=<cross table>
#         -DREFERENCE=<file to write the native table to> -P compare_tables.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${NATIVE} ${REFERENCE} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NATIVE} failed (${rc})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${REFERENCE} ${TABLE}
                RESULT_VARIABLE rc)
if(rc EQUAL 0)
  file(STRINGS ${TABLE} header LIMIT_COUNT 1)
  message(STATUS "identical to the native build: ${header}")
  return()
endif()
execute_process(COMMAND diff ${REFERENCE} ${TABLE} OUTPUT_VARIABLE differences)
string(REGEX MATCHALL "\n<" removed "\n${differences}")
list(LENGTH removed count)
string(SUBSTRING "${differences}" 0 6000 shown)
message(FATAL_ERROR "${TABLE} differs from the native build's table "
                    "${REFERENCE} on ${count} line(s); the first (< native, > this build):\n${shown}")

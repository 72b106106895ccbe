# Writes a copy of the DLL with one deliberate fault (mutate_dll.py) and runs
# check_dll.cmake on it: passes only when the check fails and names the fault.
#
#   cmake -DDLL=<dll> -DFAULT=<fault> -DEXPECT=<regex> -DPYTHON=<python3>
#         -DMACHINE=... -DOBJDUMP=... -DWINDRES=... "-DEXPORTS=<names>"
#         -P check_dll_rejects.cmake
cmake_minimum_required(VERSION 3.25)
get_filename_component(here "${CMAKE_CURRENT_LIST_FILE}" DIRECTORY)
set(copy "${CMAKE_CURRENT_BINARY_DIR}/libTessaloc-${FAULT}.dll")
execute_process(COMMAND ${PYTHON} ${here}/mutate_dll.py ${DLL} ${copy} ${FAULT}
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "mutate_dll.py ${FAULT} failed: ${err}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -DDLL=${copy} -DMACHINE=${MACHINE} -DOBJDUMP=${OBJDUMP}
          -DWINDRES=${WINDRES} "-DEXPORTS=${EXPORTS}" -P ${here}/check_dll.cmake
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(rc EQUAL 0)
  message(FATAL_ERROR "check_dll.cmake accepted a DLL with the fault '${FAULT}'")
endif()
if(NOT out MATCHES "${EXPECT}")
  message(FATAL_ERROR "check_dll.cmake failed on '${FAULT}' without naming it "
                      "('${EXPECT}'):\n${out}")
endif()
file(REMOVE ${copy})
message(STATUS "fault '${FAULT}' rejected")

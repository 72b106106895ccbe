# Regenerates the CRS tables from the installed proj.db into WORK and
# compares them byte for byte with SOURCE/data.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${SOURCE}/data/epsg-transformations.csv DESTINATION ${WORK})
execute_process(COMMAND ${PYTHON} ${SOURCE}/scripts/epsg-crs.py --data ${WORK}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "scripts/epsg-crs.py failed")
endif()
foreach(name epsg-crs.csv epsg-supersession.csv epsg-concatenated.csv
    epsg-offshore.csv)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/${name}
    ${SOURCE}/data/${name} RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "data/${name} differs from the one proj.db gives")
  endif()
endforeach()

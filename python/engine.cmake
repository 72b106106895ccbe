# tessaloc._engine, the package's compiled module over libTessalocArray,
# built for TESSALOC_PYTHON into a copy of the package in the build tree
# (python/tessaloc/: the module beside links to the package's sources),
# which the tests import and cmake --install installs from.
execute_process(
  COMMAND ${TESSALOC_PYTHON} -c
          "import sysconfig, numpy; print(sysconfig.get_paths()['include']); print(numpy.get_include()); print(sysconfig.get_config_var('EXT_SUFFIX'))"
  OUTPUT_VARIABLE python_build OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE python_build_result)
string(REPLACE "\n" ";" python_build "${python_build}")
list(LENGTH python_build python_build_length)
if(NOT python_build_result EQUAL 0 OR NOT python_build_length EQUAL 3)
  message(FATAL_ERROR "${TESSALOC_PYTHON} gives no headers or no numpy for "
          "tessaloc._engine: install the python group of scripts/dependencies.txt "
          "(scripts/install-deps.sh python) or set -DTESSALOC_INSTALL_PYTHON=OFF "
          "-DTESSALOC_BUILD_TESTS=OFF")
endif()
list(GET python_build 0 python_include)
list(GET python_build 1 numpy_include)
list(GET python_build 2 python_suffix)
if(NOT EXISTS ${python_include}/Python.h)
  message(FATAL_ERROR "no ${python_include}/Python.h for tessaloc._engine: "
          "install python3-dev (scripts/install-deps.sh python)")
endif()

set(TESSALOC_PYTHON_PACKAGE_DIR ${CMAKE_CURRENT_BINARY_DIR}/tessaloc)
add_library(tessaloc_python_engine MODULE tessaloc/_engine.c)
target_include_directories(tessaloc_python_engine PRIVATE
  ${PROJECT_SOURCE_DIR}/include)
target_include_directories(tessaloc_python_engine SYSTEM PRIVATE
  ${python_include} ${numpy_include})
target_compile_options(tessaloc_python_engine PRIVATE
  -Wall -Wextra -Wpedantic -ffp-contract=off)
if(TESSALOC_SANITIZE)
  target_compile_options(tessaloc_python_engine PRIVATE
    -fsanitize=${TESSALOC_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(tessaloc_python_engine PRIVATE -fsanitize=${TESSALOC_SANITIZE})
endif()
set_target_properties(tessaloc_python_engine PROPERTIES
  OUTPUT_NAME _engine PREFIX "" SUFFIX "${python_suffix}"
  C_VISIBILITY_PRESET hidden
  LIBRARY_OUTPUT_DIRECTORY ${TESSALOC_PYTHON_PACKAGE_DIR})

# The package's sources beside the module, as links (an edit is seen
# without a build; a new file is linked at the next build's configure).
file(GLOB package_sources RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/tessaloc
     CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tessaloc/*.py)
file(MAKE_DIRECTORY ${TESSALOC_PYTHON_PACKAGE_DIR})
foreach(source ${package_sources})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/tessaloc/${source}
       ${TESSALOC_PYTHON_PACKAGE_DIR}/${source} SYMBOLIC)
endforeach()

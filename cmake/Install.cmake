# cmake --install: the shared libraries and their headers, the tessaloc
# command, a CMake package (find_package(Tessaloc) -> Tessaloc::Tessaloc and
# Tessaloc::Array) and tessaloc.pc and tessaloc-array.pc for pkg-config.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

add_library(Tessaloc::Tessaloc ALIAS Tessaloc)
target_include_directories(Tessaloc PUBLIC
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

add_library(Tessaloc::Array ALIAS TessalocArray)
target_include_directories(TessalocArray PUBLIC
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

install(TARGETS Tessaloc TessalocArray EXPORT TessalocTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES include/tessaloc.h include/tessaloc_array.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(TESSALOC_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tessaloc)
install(EXPORT TessalocTargets NAMESPACE Tessaloc::
  FILE TessalocTargets.cmake DESTINATION ${TESSALOC_CMAKE_DIR})
configure_package_config_file(cmake/TessalocConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/TessalocConfig.cmake
  INSTALL_DESTINATION ${TESSALOC_CMAKE_DIR})
write_basic_package_version_file(
  ${CMAKE_CURRENT_BINARY_DIR}/TessalocConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/TessalocConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/TessalocConfigVersion.cmake
  DESTINATION ${TESSALOC_CMAKE_DIR})

# pkg-config paths relative to the prefix the file is installed under, so
# that the tree may be installed with any --prefix and moved.
file(RELATIVE_PATH TESSALOC_PC_TO_PREFIX
  /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" TESSALOC_PC_TO_PREFIX "${TESSALOC_PC_TO_PREFIX}")
configure_file(cmake/tessaloc.pc.in ${CMAKE_CURRENT_BINARY_DIR}/tessaloc.pc @ONLY)
configure_file(cmake/tessaloc-array.pc.in ${CMAKE_CURRENT_BINARY_DIR}/tessaloc-array.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tessaloc.pc
  ${CMAKE_CURRENT_BINARY_DIR}/tessaloc-array.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The EPSG transformation table the command carries compiled in, for other
# readers of it, and its description: source, EPSG version, terms of use.
install(FILES data/epsg-transformations.csv
  DESTINATION ${CMAKE_INSTALL_DATADIR}/tessaloc)
install(FILES docs/epsg.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

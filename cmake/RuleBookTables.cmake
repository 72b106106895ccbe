# cmake -DEPSG=data/epsg-transformations.csv
#       -DEPSG_ELLIPSOIDS=data/epsg-ellipsoids.csv
#       -DELLIPSOIDS=data/ellipsoids.csv
#       -DOUTPUT=tables_data.cpp -P RuleBookTables.cmake
#
# Writes the C++ source of the EPSG transformation and ellipsoid tables of
# libTessalocArray (src/pipeline/tables.hpp declares them) from the
# reviewed CSV files (the EPSG rows, their ellipsoids' EPSG codes and names,
# and the library's named ellipsoids), so that the library reads no file
# and parses no text at run time. Numbers are written as the CSV spells them: the compiler
# rounds each decimal to the nearest double, as the readers of the same text
# do.

cmake_policy(VERSION 3.25)

# One RFC 4180 record (no line breaks inside fields) into f0 .. f<n-1> in the
# caller's scope; fails on a record without exactly n fields.
macro(rule_book_split line n where)
  set(rest "${line}")
  math(EXPR last "${n} - 1")
  foreach(k RANGE 0 ${last})
    if(rest MATCHES "^\"((\"\"|[^\"])*)\"")
      string(REPLACE "\"\"" "\"" f${k} "${CMAKE_MATCH_1}")
    elseif(rest MATCHES "^([^,\"]*)")
      set(f${k} "${CMAKE_MATCH_1}")
    else()
      message(FATAL_ERROR "${where}: field ${k} cannot be read")
    endif()
    string(LENGTH "${CMAKE_MATCH_0}" used)
    string(SUBSTRING "${rest}" ${used} -1 rest)
    if(k LESS last)
      if(NOT rest MATCHES "^,")
        message(FATAL_ERROR "${where}: expected ${n} fields")
      endif()
      string(SUBSTRING "${rest}" 1 -1 rest)
    elseif(NOT rest STREQUAL "")
      message(FATAL_ERROR "${where}: more than ${n} fields")
    endif()
  endforeach()
endmacro()

# The CSV text's lines, with ';', '[' and ']' held as placeholders (CMake's
# lists would split or join at them); rule_book_c_string restores them.
function(rule_book_lines file out)
  file(READ "${file}" text)
  string(REPLACE ";" "@SEMICOLON@" text "${text}")
  string(REPLACE "[" "@LEFT@" text "${text}")
  string(REPLACE "]" "@RIGHT@" text "${text}")
  string(REPLACE "\r" "" text "${text}")
  string(REGEX REPLACE "\n$" "" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# A field as a C string literal.
function(rule_book_c_string value out)
  string(REPLACE "@SEMICOLON@" ";" value "${value}")
  string(REPLACE "@LEFT@" "[" value "${value}")
  string(REPLACE "@RIGHT@" "]" value "${value}")
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

# A field as a double literal ("0.0" for an empty one when empty_ok).
function(rule_book_number value where out)
  if(NOT value MATCHES "^[-+]?[0-9]+(\\.[0-9]*)?([eE][-+]?[0-9]+)?$")
    message(FATAL_ERROR "${where}: '${value}' is not a number")
  endif()
  if(NOT value MATCHES "[.eE]")
    set(value "${value}.0")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

function(rule_book_integer value where out)
  if(NOT value MATCHES "^[0-9]+$")
    message(FATAL_ERROR "${where}: '${value}' is not a code")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# Ellipsoids: name,alias,epsg,a,rf,source
rule_book_lines("${ELLIPSOIDS}" lines)
list(POP_FRONT lines header)
if(NOT header STREQUAL "name,alias,epsg,a,rf,source")
  message(FATAL_ERROR "${ELLIPSOIDS}: not the ellipsoid table's header")
endif()
set(ellipsoid_rows "")
set(ellipsoid_count 0)
foreach(line IN LISTS lines)
  math(EXPR number "${ellipsoid_count} + 2")
  set(where "${ELLIPSOIDS}:${number}")
  rule_book_split("${line}" 6 "${where}")
  rule_book_c_string("${f0}" name)
  rule_book_c_string("${f1}" alias)
  rule_book_integer("${f2}" "${where}" epsg)
  rule_book_number("${f3}" "${where}" a)
  rule_book_number("${f4}" "${where}" rf)
  rule_book_c_string("${f5}" source)
  string(APPEND ellipsoid_rows "    {${name}, ${alias}, ${epsg}, ${a}, ${rf}, ${source}},\n")
  math(EXPR ellipsoid_count "${ellipsoid_count} + 1")
endforeach()

# The ellipsoids of the supported EPSG rows:
# code,source_ellipsoid_code,source_ellipsoid,target_ellipsoid_code,target_ellipsoid
rule_book_lines("${EPSG_ELLIPSOIDS}" lines)
list(POP_FRONT lines header)
if(NOT header STREQUAL "code,source_ellipsoid_code,source_ellipsoid,target_ellipsoid_code,target_ellipsoid")
  message(FATAL_ERROR "${EPSG_ELLIPSOIDS}: not the EPSG ellipsoid table's header")
endif()
set(number 1)
foreach(line IN LISTS lines)
  math(EXPR number "${number} + 1")
  set(where "${EPSG_ELLIPSOIDS}:${number}")
  rule_book_split("${line}" 5 "${where}")
  rule_book_integer("${f0}" "${where}" code)
  rule_book_integer("${f1}" "${where}" source_code)
  rule_book_integer("${f3}" "${where}" target_code)
  rule_book_c_string("${f2}" source_name)
  rule_book_c_string("${f4}" target_name)
  set("ellipsoids_of_${code}" "${source_code}, ${target_code}, ${source_name}, ${target_name}")
endforeach()
math(EXPR epsg_ellipsoid_rows "${number} - 1")

# EPSG transformations (docs/epsg.md gives the columns).
set(epsg_header "code,status,reason,name,method,source_crs,source_crs_name,target_crs,target_crs_name,src_a,src_rf,dst_a,dst_rf,tx,ty,tz,rx,ry,rz,scale,accuracy,area_name,west,south,east,north,epsg_version")
rule_book_lines("${EPSG}" lines)
list(POP_FRONT lines header)
if(NOT header STREQUAL epsg_header)
  message(FATAL_ERROR "${EPSG}: not the EPSG table's header")
endif()
set(epsg_rows "")
set(epsg_count 0)
set(supported_count 0)
set(version "")
set(previous 0)
foreach(line IN LISTS lines)
  math(EXPR number "${epsg_count} + 2")
  set(where "${EPSG}:${number}")
  rule_book_split("${line}" 27 "${where}")
  rule_book_integer("${f0}" "${where}" code)
  if(NOT code GREATER previous)
    message(FATAL_ERROR "${where}: code out of order")
  endif()
  set(previous ${code})
  if(version STREQUAL "")
    set(version "${f26}")
  elseif(NOT f26 STREQUAL version)
    message(FATAL_ERROR "${where}: a second EPSG version")
  endif()
  if(f1 STREQUAL "supported")
    set(status TESSALOC_EPSG_SUPPORTED)
  elseif(f1 STREQUAL "deprecated")
    set(status TESSALOC_EPSG_DEPRECATED)
  elseif(f1 STREQUAL "unsupported")
    set(status TESSALOC_EPSG_UNSUPPORTED)
  else()
    message(FATAL_ERROR "${where}: unknown status '${f1}'")
  endif()
  rule_book_c_string("${f2}" reason)
  rule_book_c_string("${f3}" name)
  set(method 0)
  if(NOT f4 STREQUAL "")
    rule_book_integer("${f4}" "${where}" method)
  endif()
  if(f1 STREQUAL "supported")
    rule_book_integer("${f5}" "${where}" source_crs)
    rule_book_integer("${f7}" "${where}" target_crs)
    rule_book_c_string("${f6}" source_crs_name)
    rule_book_c_string("${f8}" target_crs_name)
    set(numbers "")
    foreach(k 9 10 11 12 13 14 15 16 17 18 19)
      rule_book_number("${f${k}}" "${where}" value)
      list(APPEND numbers "${value}")
    endforeach()
    list(JOIN numbers ", " shift)
    set(area "")
    foreach(k 22 23 24 25)
      rule_book_number("${f${k}}" "${where}" value)
      list(APPEND area "${value}")
    endforeach()
    list(JOIN area ", " area)
    if(f20 STREQUAL "")
      set(accuracy "NOT_KNOWN")
    else()
      rule_book_number("${f20}" "${where}" accuracy)
    endif()
    rule_book_c_string("${f20}" accuracy_text)
    rule_book_c_string("${f21}" area_name)
    if(NOT DEFINED "ellipsoids_of_${code}")
      message(FATAL_ERROR "${where}: EPSG:${code} missing from ${EPSG_ELLIPSOIDS}")
    endif()
    set(ellipsoids "${ellipsoids_of_${code}}")
    math(EXPR supported_count "${supported_count} + 1")
    unset("ellipsoids_of_${code}")
  else()
    set(source_crs 0)
    set(target_crs 0)
    set(source_crs_name "\"\"")
    set(target_crs_name "\"\"")
    set(ellipsoids "0, 0, \"\", \"\"")
    set(shift "0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0")
    set(accuracy "NOT_KNOWN")
    set(accuracy_text "\"\"")
    set(area "0.0, 0.0, 0.0, 0.0")
    set(area_name "\"\"")
  endif()
  string(APPEND epsg_rows
    "    {${code}, ${status}, ${reason}, ${name}, ${method}, ${source_crs}, ${target_crs},\n"
    "     ${source_crs_name}, ${target_crs_name}, ${ellipsoids},\n"
    "     {${shift}},\n"
    "     ${accuracy}, ${accuracy_text}, {${area}}, ${area_name}},\n")
  math(EXPR epsg_count "${epsg_count} + 1")
endforeach()
rule_book_c_string("${version}" version)
if(NOT supported_count EQUAL epsg_ellipsoid_rows)
  message(FATAL_ERROR "${EPSG_ELLIPSOIDS}: ${epsg_ellipsoid_rows} rows for ${supported_count} supported transformations")
endif()

file(WRITE "${OUTPUT}.tmp"
"// Generated from data/ellipsoids.csv, data/epsg-transformations.csv and
// data/epsg-ellipsoids.csv by cmake/RuleBookTables.cmake; do not edit.
#include <cstddef>
#include <limits>

#include \"pipeline/tables.hpp\"

namespace tessaloc {
namespace tables {
namespace {
constexpr double NOT_KNOWN = std::numeric_limits<double>::quiet_NaN();
}  // namespace

extern const tessaloc_ellipsoid ELLIPSOIDS[] = {
${ellipsoid_rows}};
extern const std::size_t ELLIPSOID_COUNT = ${ellipsoid_count};

extern const tessaloc_epsg_transformation EPSG[] = {
${epsg_rows}};
extern const std::size_t EPSG_COUNT = ${epsg_count};
extern const char EPSG_VERSION[] = ${version};

}  // namespace tables
}  // namespace tessaloc
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")

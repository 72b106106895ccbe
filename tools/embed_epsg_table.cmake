# cmake -DINPUT=data/epsg-transformations.csv -DOUTPUT=file.cpp -P this
# Writes a C++ source holding INPUT's bytes, so that the tessaloc command
# carries the EPSG transformation table (tools/transformations.cpp reads it)
# and needs no data file at run time.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from data/epsg-transformations.csv by "
  "tools/embed_epsg_table.cmake; do not edit.\n"
  "#include <cstddef>\n"
  "namespace tessaloc_tool {\n"
  "extern const unsigned char kEpsgTableCsv[];\n"
  "extern const std::size_t kEpsgTableCsvSize;\n"
  "const unsigned char kEpsgTableCsv[] = {${bytes}0};\n"
  "const std::size_t kEpsgTableCsvSize = ${size};\n"
  "}  // namespace tessaloc_tool\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")

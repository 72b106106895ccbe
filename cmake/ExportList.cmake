# Generates the linker export files of libTessaloc from the one export list.
#
# tessaloc_read_exports(<list-file> <out-var>): the exported names, in order.
# tessaloc_write_version_script(<names> <file>): a GNU ld version script that
#   exports exactly those names and hides everything else.
# tessaloc_write_module_definition(<names> <file>): a Windows .def file that
#   exports those names undecorated as ordinals 1, 2, ... in list order.

function(tessaloc_read_exports list_file out_var)
  file(STRINGS "${list_file}" lines)
  set(names "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    list(APPEND names "${line}")
  endforeach()
  set(${out_var} "${names}" PARENT_SCOPE)
endfunction()

function(tessaloc_write_version_script names file)
  set(text "/* Generated from src/interface/exports.txt. */\n{\n  global:\n")
  foreach(name IN LISTS names)
    string(APPEND text "    ${name};\n")
  endforeach()
  string(APPEND text "  local:\n    *;\n};\n")
  file(CONFIGURE OUTPUT "${file}" CONTENT "${text}" @ONLY)
endfunction()

function(tessaloc_write_module_definition names file)
  set(text "; Generated from src/interface/exports.txt.\nLIBRARY libTessaloc.dll\nEXPORTS\n")
  set(ordinal 1)
  foreach(name IN LISTS names)
    string(APPEND text "  ${name} @${ordinal}\n")
    math(EXPR ordinal "${ordinal} + 1")
  endforeach()
  file(CONFIGURE OUTPUT "${file}" CONTENT "${text}" @ONLY)
endfunction()

// help.hpp - the usage lines and the help text of the tessaloc command.
#ifndef TESSALOC_TOOL_HELP_HPP
#define TESSALOC_TOOL_HELP_HPP

#include <cstdio>

namespace tessaloc_tool {

// The usage lines, ending in '\n': after a usage error and atop the help.
extern const char kUsage[];

// Writes the help text of --help.
void print_help(std::FILE* out);

}  // namespace tessaloc_tool

#endif  // TESSALOC_TOOL_HELP_HPP

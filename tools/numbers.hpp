// numbers.hpp - reading and writing decimal numbers, exactly as
// std::from_chars and std::to_chars do, with a fast path for the plain
// numbers coordinate files hold.
#ifndef TESSALOC_TOOL_NUMBERS_HPP
#define TESSALOC_TOOL_NUMBERS_HPP

#include <string>
#include <string_view>

namespace tessaloc_tool {

// Parses a finite number that fills the whole of text (an optional leading
// '+' is accepted). Returns false for anything else. The value is the one
// std::from_chars gives: the double nearest the decimal.
bool parse_number(std::string_view text, double& value);

// Appends value with a fixed number of decimals (0 to 9), the digits
// std::to_chars gives; a value that rounds to zero has no minus sign.
void append_fixed(std::string& out, double value, int decimals);

}  // namespace tessaloc_tool

#endif  // TESSALOC_TOOL_NUMBERS_HPP

// numbers.cpp - exact decimal input and output.
//
// The fast paths (numbers.hpp) give bit for bit what the standard
// functions give, and hand everything else to them.
#include "numbers.hpp"

#include <charconv>
#include <cstdlib>
#include <string>

namespace tessaloc_tool {

bool parse_number(std::string_view text, double& value) {
  if (!drop_plus_sign(text)) return false;
  const char* const end = text.data() + text.size();
  double plain = 0;
  const char* const stop = detail::scan_plain<true>(text.data(), end, plain);
  if (stop != nullptr && stop == end) {
    value = plain;
    return true;
  }
  auto [last, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && last == end && std::isfinite(value);
}

FieldValue parse_coordinate(std::string_view text, double& value) {
  if (parse_number(text, value)) return FieldValue::kNumber;
  if (!drop_plus_sign(text) || text.empty()) return FieldValue::kNotANumber;
  const char* const end = text.data() + text.size();
  auto [last, error] = std::from_chars(text.data(), end, value);
  if (last != end) return FieldValue::kNotANumber;
  if (error == std::errc()) return FieldValue::kNumber;
  if (error != std::errc::result_out_of_range) return FieldValue::kNotANumber;
  // Beyond the range of normal doubles: strtod gives the infinity or the
  // subnormal (or 0) the decimal rounds to. The text is a plain decimal
  // here (from_chars read all of it), which strtod reads the same in the
  // "C" locale the command runs in.
  const std::string copy(text);
  value = std::strtod(copy.c_str(), nullptr);
  return value == 0 ? FieldValue::kUnderflow : FieldValue::kNumber;
}

namespace detail {

char* write_fixed_exactly(char* p, double value, int decimals) {
  const auto result = std::to_chars(p, p + kMaxFixedLength, value,
                                    std::chars_format::fixed, decimals);
  const auto length = static_cast<std::size_t>(result.ptr - p);
  if (length > 1 && p[0] == '-' &&
      std::string_view(p + 1, length - 1).find_first_not_of("0.") ==
          std::string_view::npos) {
    std::memmove(p, p + 1, length - 1);
    return result.ptr - 1;
  }
  return result.ptr;
}

}  // namespace detail

}  // namespace tessaloc_tool

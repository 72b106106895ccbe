// numbers.cpp - exact decimal input and output.
//
// The fast paths give bit for bit what the standard functions give, and
// hand everything else to them. Reading: a decimal of at most 15 digits is
// m / 10^k with m < 10^15 < 2^53 and 10^k (k <= 15 <= 22) both exact
// doubles, so the one correctly rounded division gives the double nearest
// the decimal (Clinger's fast path). Writing: see write_fixed.
#include "numbers.hpp"

#include <charconv>

namespace tessaloc_tool {

namespace {

constexpr int kMaxExactDigits = 15;  // 10^15 < 2^53

// Plain decimals "[-]digits[.digits]" of at most kMaxExactDigits digits,
// read up to end or, when kBounded is false, up to the first character that
// cannot continue them. Returns where reading stopped, or nullptr.
template <bool kBounded>
const char* scan_plain(const char* p, const char* end, double& value) {
  auto more = [&] { return !kBounded || p != end; };
  const bool negative = more() && *p == '-';
  if (negative) ++p;
  // The mantissa wraps (unsigned) past 20 digits; such text is refused
  // below by its count of digits.
  std::uint64_t mantissa = 0;
  auto read_digits = [&] {
    const char* const first = p;
    for (unsigned d; more() && (d = digit_value(*p)) <= 9; ++p) {
      mantissa = mantissa * 10 + d;
    }
    return p - first;
  };
  auto digits = read_digits();
  std::ptrdiff_t decimals = 0;
  if (more() && *p == '.') {
    ++p;
    decimals = read_digits();
    digits += decimals;
  }
  if (digits == 0 || digits > kMaxExactDigits) return nullptr;
  const double magnitude =
      static_cast<double>(mantissa) / detail::kPowersOfTen[decimals];
  value = negative ? -magnitude : magnitude;
  return p;
}

}  // namespace

const char* read_plain_number(const char* p, double& value) {
  return scan_plain<false>(p, nullptr, value);
}

bool parse_number(std::string_view text, double& value) {
  // from_chars takes no '+'; allow one, but not "+-1".
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return false;
  }
  const char* const end = text.data() + text.size();
  double plain = 0;
  const char* const stop = scan_plain<true>(text.data(), end, plain);
  if (stop != nullptr && stop == end) {
    value = plain;
    return true;
  }
  auto [last, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && last == end && std::isfinite(value);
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

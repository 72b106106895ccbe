// numbers.cpp - exact decimal input and output.
//
// Both fast paths give bit for bit what the standard functions give, and
// hand everything else to them:
// - Reading: a decimal of at most 15 significant digits and at most 22
//   decimals is m / 10^k with m < 2^53 and 10^k both exact doubles, so the
//   one correctly rounded division gives the double nearest the decimal
//   (Clinger's fast path).
// - Writing: y = |x| * 10^d is within half an ulp of the exact product; for
//   y < 2^43 that is at most 2^-10, so whenever the fraction of y lies more
//   than 2^-8 from one half, y rounds to the same integer as the exact
//   product, and that integer holds the digits.
#include "numbers.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tessaloc_tool {

namespace {

// Exact powers of ten, 10^0 to 10^22.
constexpr double kPowersOfTen[] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxExactDigits = 15;             // 10^15 < 2^53
constexpr int kMaxExactPower = 22;              // 5^22 < 2^53
constexpr double kMaxScaled = 8796093022208.0;  // 2^43
constexpr double kHalfMargin = 1.0 / 256;       // 2^-8

// Plain decimals "[-]digits[.digits]"; false when the text has another form
// or too many digits for the exact division.
bool parse_plain(std::string_view text, double& value) {
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  std::uint64_t mantissa = 0;
  int digits = 0, decimals = 0, seen = 0;
  bool point = false;
  for (; p != end; ++p) {
    if (*p == '.' && !point) {
      point = true;
      continue;
    }
    const unsigned digit = static_cast<unsigned>(*p) - '0';
    if (digit > 9) return false;
    ++seen;
    if (point) ++decimals;
    if (mantissa == 0 && digit == 0) continue;  // leading zeros
    if (++digits > kMaxExactDigits) return false;
    mantissa = mantissa * 10 + digit;
  }
  if (seen == 0 || decimals > kMaxExactPower) return false;
  const double magnitude =
      static_cast<double>(mantissa) / kPowersOfTen[decimals];
  value = negative ? -magnitude : magnitude;
  return true;
}

// Appends n in decimal, with leading zeros up to width digits.
void append_digits(std::string& out, std::uint64_t n, int width) {
  char buffer[24];
  char* const end = buffer + sizeof buffer;
  char* p = end;
  do {
    *--p = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (end - p < width) *--p = '0';
  out.append(p, static_cast<std::size_t>(end - p));
}

}  // namespace

bool parse_number(std::string_view text, double& value) {
  // from_chars takes no '+'; allow one, but not "+-1".
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return false;
  }
  if (parse_plain(text, value)) return true;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end && std::isfinite(value);
}

void append_fixed(std::string& out, double value, int decimals) {
  const double y = std::fabs(value) * kPowersOfTen[decimals];
  const double whole = std::floor(y);
  const double fraction = y - whole;  // exact below 2^52
  if (y < kMaxScaled && std::fabs(fraction - 0.5) > kHalfMargin) {
    const auto n = static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
    if (n != 0 && value < 0) out += '-';
    const auto scale = static_cast<std::uint64_t>(kPowersOfTen[decimals]);
    append_digits(out, n / scale, 1);
    if (decimals > 0) {
      out += '.';
      append_digits(out, n % scale, decimals);
    }
    return;
  }
  char buffer[400];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                              std::chars_format::fixed, decimals);
  const char* first = buffer;
  if (buffer[0] == '-' &&
      std::strspn(buffer + 1, "0.") ==
          static_cast<std::size_t>(result.ptr - buffer - 1)) {
    ++first;
  }
  out.append(first, static_cast<std::size_t>(result.ptr - first));
}

}  // namespace tessaloc_tool

// numbers.hpp - reading and writing decimal numbers, exactly as
// std::from_chars and std::to_chars do, with fast paths for the plain
// numbers coordinate files hold.
#ifndef TESSALOC_TOOL_NUMBERS_HPP
#define TESSALOC_TOOL_NUMBERS_HPP

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tessaloc_tool {

// Parses a finite number that fills the whole of text (an optional leading
// '+' is accepted). Returns false for anything else. The value is the one
// std::from_chars gives: the double nearest the decimal.
bool parse_number(std::string_view text, double& value);

// How a coordinate or height field reads (parse_coordinate).
enum class FieldValue {
  kNumber,      // value set: finite, infinite or NaN
  kNotANumber,  // no decimal, infinity or NaN fills the field
  kUnderflow    // a decimal other than 0 too small for any double
};

// Reads a coordinate or a height: a decimal as parse_number reads it, also
// "inf", "infinity" and "nan" (any case, optional sign), a decimal beyond
// the largest double as an infinity and one below the smallest normal
// double as the subnormal nearest it. Such values go to the library, which
// gives their status (a NaN coordinate is not given, an infinite one fails
// its bound). kUnderflow: the nearest double is 0, which the library would
// read as not given although the text is not 0.
FieldValue parse_coordinate(std::string_view text, double& value);

// Drops the one leading '+' a field may have (std::from_chars takes none).
// Returns false for a '+' followed by a '-', as in "+-1": no number.
inline bool drop_plus_sign(std::string_view& text) {
  if (text.empty() || text.front() != '+') return true;
  text.remove_prefix(1);
  return text.empty() || text.front() != '-';
}

// The digit that c is, or a value above 9.
inline unsigned digit_value(char c) {
  return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0';
}

// Reads a plain decimal "[-]digits[.digits]" of at most 15 digits in all
// (leading zeros included) that starts at p and returns the character after
// it; returns nullptr, with value unchanged, when the text at p has no such
// start. The text must hold a character other than a digit or a point
// after p (the '\n' that ends a line): reading stops there. Where the
// decimal is followed by a character other than a digit or a point, the
// value is the one parse_number gives for the decimal.
inline const char* read_plain_number(const char* p, double& value);

// The longest text write_fixed writes: a sign, the 309 digits of the
// largest double, the point and 9 decimals.
constexpr std::size_t kMaxFixedLength = 320;

namespace detail {

// Exact powers of ten, 10^0 to 10^22.
inline constexpr double kPowersOfTen[] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// "00" to "99".
inline constexpr char kDigitPairs[] =
    "000102030405060708091011121314151617181920212223242526272829"
    "303132333435363738394041424344454647484950515253545556575859"
    "606162636465666768697071727374757677787980818283848586878889"
    "90919293949596979899";
static_assert(sizeof kDigitPairs == 201, "100 pairs and the final NUL");

// Writes the last width decimal digits of n so that they end at end.
template <class Unsigned>
void write_digits(char* end, Unsigned n, int width) {
  for (; width >= 2; width -= 2) {
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * (n % 100), 2);
    n /= 100;
  }
  if (width == 1) end[-1] = static_cast<char>('0' + n % 10);
}

// 0, then 10^1 to 10^19: the smallest number of 1 to 20 digits.
inline constexpr auto kSmallestOfLength = [] {
  std::array<std::uint64_t, 20> smallest{};
  std::uint64_t power = 1;
  for (std::size_t i = 1; i < smallest.size(); ++i) smallest[i] = power *= 10;
  return smallest;
}();

// Decimal digits of n (1 for 0). With 1233 / 4096 just above log10(2),
// the bit length times it, rounded down, is the number of digits or one
// less; the table tells which.
inline int digit_count(std::uint64_t n) {
  const int bits = 64 - __builtin_clzll(n | 1);
  const int estimate = (bits * 1233) >> 12;
  return estimate + 1 - (n < kSmallestOfLength[estimate] ? 1 : 0);
}

// Writes n in decimal at p and returns the end.
template <class Unsigned>
char* write_unsigned(char* p, Unsigned n) {
  const int length = digit_count(n);
  p += length;
  write_digits(p, n, length);
  return p;
}

// Reading: a decimal of at most 15 digits is m / 10^k with m < 10^15 <
// 2^53 and 10^k (k <= 15 <= 22) both exact doubles, so the one correctly
// rounded division gives the double nearest the decimal (Clinger's fast
// path).
inline constexpr int kMaxExactDigits = 15;  // 10^15 < 2^53

// Plain decimals "[-]digits[.digits]" of at most kMaxExactDigits digits,
// read up to end or, when kBounded is false, up to the first character that
// cannot continue them. Returns where reading stopped, or nullptr.
template <bool kBounded>
inline const char* scan_plain(const char* p, const char* end, double& value) {
  auto more = [&] { return !kBounded || p != end; };
  const bool negative = more() && *p == '-';
  if (negative) ++p;
  // The mantissa wraps (unsigned) past 19 digits; such text is refused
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
      static_cast<double>(mantissa) / kPowersOfTen[decimals];
  value = negative ? -magnitude : magnitude;
  return p;
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// Eight bytes at a time: the first byte of the text is the lowest byte of a
// 64-bit word.
inline constexpr bool kWordDigits = true;
#else
inline constexpr bool kWordDigits = false;
#endif

inline constexpr std::uint64_t kEachByte = 0x0101010101010101u;

// The eight decimal digits of n < 10^8 as text: the first (highest) digit
// in the lowest byte. Each step splits every lane in two (x / 10^k by a
// multiplication and shift exact over the lane's range) and puts the
// quotient in the lower half of the lane and the remainder in the upper.
inline std::uint64_t eight_digits_text(std::uint32_t n) {
  std::uint64_t v = n;
  // n / 10^4: 109951163 / 2^40 is exact for n < 10^8 (its error times n
  // stays below 1 / 10^4).
  std::uint64_t q = (v * 109951163u) >> 40;
  v = q | ((v - q * 10000) << 32);
  // Two lanes below 10^4: / 100 as * 10486 / 2^20, exact below 43699.
  q = ((v * 10486) >> 20) & 0x0000007F0000007Fu;
  v = q | ((v - q * 100) << 16);
  // Four lanes below 100: / 10 as * 103 / 2^10, exact below 179.
  q = ((v * 103) >> 10) & 0x000F000F000F000Fu;
  v = q | ((v - q * 10) << 8);
  return v + '0' * kEachByte;
}

// The four decimal digits of n < 10^4 as text, the first in the lowest
// byte, as eight_digits_text makes them.
constexpr std::uint32_t four_digits_text(std::uint32_t n) {
  std::uint32_t q = (n * 10486) >> 20;  // n / 100
  std::uint32_t v = q | ((n - q * 100) << 16);
  q = ((v * 103) >> 10) & 0x000F000Fu;  // each lane / 10
  v = q | ((v - q * 10) << 8);
  return v + 0x30303030u;
}

// The text of every number below 10^4 as four_digits_text gives it: 40 000
// bytes, read in place of the multiplications (see write_fixed).
struct FourDigitTable {
  std::uint32_t text[10000];
};
inline constexpr FourDigitTable kFourDigits = [] {
  FourDigitTable table{};
  for (std::uint32_t n = 0; n < 10000; ++n) {
    table.text[n] = four_digits_text(n);
  }
  return table;
}();

// The eight decimal digits of n < 10^8 as text, as eight_digits_text makes
// them, from two entries of the table.
inline std::uint64_t eight_digits_from_table(std::uint32_t n) {
  // n / 10^4 as in eight_digits_text.
  const auto high = static_cast<std::uint32_t>(
      (static_cast<std::uint64_t>(n) * 109951163u) >> 40);
  return kFourDigits.text[high] |
         (std::uint64_t{kFourDigits.text[n - high * 10000]} << 32);
}

// Writes value as std::to_chars does with the given decimals, without the
// minus sign of a value that rounds to zero; returns the end.
char* write_fixed_exactly(char* p, double value, int decimals);

}  // namespace detail

// Inlined into the reader of a line. Against std::from_chars on every
// field, this digit loop takes 12 % off the command's one-thread time on
// the array engine (1 000 000 grid points, grid out: 360 ms against 410 ms;
// all out: 601 against 673 ms; fastest of 7 interleaved runs).
// Per number (bench/numbers_benchmark, one core, two runs): 10.8 to 14.9
// ns, against 15.9 to 28.7 ns for fast_float::from_chars and 21.6 to 31.3
// ns for std::from_chars (Intel Xeon); 6.0 to 6.8 ns against 12.9 to 17.4
// ns and 13.9 to 18.2 ns (AMD EPYC Zen 5, five runs). Reading the whole
// part and the decimals each from one 64-bit word was tried again there
// and lost in the command: 422 against 363 ms of CPU (4 000 000 grid
// points, --threads 1), each field's end then a data dependency of the
// next field's address.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline const char*
read_plain_number(const char* p, double& value) {
  return detail::scan_plain<false>(p, nullptr, value);
}

// Writes value with kDecimals decimals (0 to 9) at p, at most
// kMaxFixedLength bytes, and returns the end: the digits std::to_chars
// gives; a value that rounds to zero has no minus sign.
//
// Fast path: y = |x| * 10^d is within half an ulp of the exact product,
// at most y * 2^-53; so whenever the fraction of y lies more than y * 2^-52
// from one half, y rounds to the same integer as the exact product, and
// that integer holds the digits. Anything else (y >= 2^43, or a fraction
// that close to one half: a few numbers in 10^5, where the fixed margin of
// 2^-8 this replaced sent 0.8 % of them) goes to std::to_chars.
// The digits are four at a time from a table of the 10^4 texts. Per number
// of the command's rows (bench/numbers_benchmark, one core, AMD EPYC Zen 5,
// libstdc++ 12, fmt 9.1, four runs): 5.2 to 5.6 ns, against 9.4 to 10.5 ns
// with the digits formed eight (or four) to a word by multiplications, 13
// to 18 ns for two at a time from a table of 100, 57 to 72 ns for
// std::to_chars and 57 to 73 ns for fmt::format_to; in the command (4 000
// 000 grid points, grid out, --threads 1) 378 against 445 ms of CPU.
template <int kDecimals>
char* write_fixed(char* p, double value) {
  static_assert(kDecimals >= 0 && kDecimals <= 9, "0 to 9 decimals");
  constexpr double kMaxScaled = 8796093022208.0;  // 2^43
  constexpr double kUlps = 0x1p-52;               // y * 2^-52: two half ulps
  constexpr double kScale = detail::kPowersOfTen[kDecimals];
  const double y = std::fabs(value) * kScale;
  if (!(y < kMaxScaled)) {
    return detail::write_fixed_exactly(p, value, kDecimals);
  }
  // 0 <= y < 2^43: the conversion gives floor(y), the fraction is exact.
  const auto whole = static_cast<std::int64_t>(y);
  const double fraction = y - static_cast<double>(whole);
  // fraction - 0.5 is exact from 0.25 to 1 (Sterbenz); elsewhere it is at
  // least 0.25, far beyond the margin, which is below 2^-9.
  if (!(std::fabs(fraction - 0.5) > y * kUlps)) {
    return detail::write_fixed_exactly(p, value, kDecimals);
  }
  const auto n = static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
  if (n != 0 && value < 0) *p++ = '-';
  constexpr auto kIntegerScale = static_cast<std::uint64_t>(kScale);
  if constexpr (detail::kWordDigits) {
    // The whole part, truncated from |value| alongside the product: n lies
    // from units * 10^d to (units + 1) * 10^d (the products of |value|'s
    // bounds are exact doubles, and rounding keeps order), so the decimals
    // are n - units * 10^d, or, at the upper bound, 0 with one unit more.
    // Below 10^8 - 1, units and the one a carry adds have 8 digits at most.
    const double magnitude = std::fabs(value);
    if (magnitude < 99999999.0) {
      auto units = static_cast<std::uint32_t>(magnitude);
      auto decimals =
          static_cast<std::uint32_t>(n - std::uint64_t{units} * kIntegerScale);
      if (decimals == kIntegerScale) {
        decimals = 0;
        ++units;
      }
      // The whole part's digits as one word, its leading zeros dropped,
      // and the decimals' as another: stores of eight bytes, each within
      // the 29 bytes this path writes at most, where kMaxFixedLength are
      // free.
      const int length = detail::digit_count(units);
      const std::uint64_t whole_text =
          detail::eight_digits_from_table(units) >> (8 * (8 - length));
      std::memcpy(p, &whole_text, 8);
      p += length;
      if constexpr (kDecimals > 0) {
        *p++ = '.';
        if constexpr (kDecimals <= 4) {
          const std::uint32_t decimals_text =
              detail::kFourDigits.text[decimals] >> (8 * (4 - kDecimals));
          std::memcpy(p, &decimals_text, 4);
        } else {
          std::uint32_t low = decimals;
          if constexpr (kDecimals == 9) {
            *p++ = static_cast<char>('0' + decimals / 100000000);
            low = decimals % 100000000;
          }
          constexpr int kLow = kDecimals == 9 ? 8 : kDecimals;
          const std::uint64_t decimals_text =
              detail::eight_digits_from_table(low) >> (8 * (8 - kLow));
          std::memcpy(p, &decimals_text, 8);
          p += kLow - kDecimals;
        }
        p += kDecimals;
      }
      return p;
    }
  }
  const std::uint64_t units = n / kIntegerScale;
  // below 10^9 < 2^32
  const auto decimals = static_cast<std::uint32_t>(n % kIntegerScale);
  if constexpr (kDecimals >= 4) {
    // 32-bit digits: units < 2^43 / 10^4 < 2^32
    p = detail::write_unsigned(p, static_cast<std::uint32_t>(units));
  } else {
    p = detail::write_unsigned(p, units);
  }
  if (kDecimals > 0) {
    *p++ = '.';
    p += kDecimals;
    detail::write_digits(p, decimals, kDecimals);
  }
  return p;
}

}  // namespace tessaloc_tool

#endif  // TESSALOC_TOOL_NUMBERS_HPP

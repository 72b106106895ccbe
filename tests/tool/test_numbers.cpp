// Decimal reading and writing give exactly what std::from_chars and
// std::to_chars give, on the cases that decide the fast paths and on many
// random coordinates.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "numbers.hpp"

namespace {

using tessaloc_tool::parse_number;
using tessaloc_tool::read_plain_number;

// The standard library's answer: the double, or nothing.
bool standard_parse(const std::string& text, double& value) {
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end && std::isfinite(value);
}

std::string standard_fixed(double value, int decimals) {
  char buffer[400];
  auto r = std::to_chars(buffer, buffer + sizeof buffer, value,
                         std::chars_format::fixed, decimals);
  std::string text(buffer, r.ptr);
  // Our rows never show a minus sign on a zero.
  if (text[0] == '-' && text.find_first_not_of("0.", 1) == std::string::npos) {
    text.erase(0, 1);
  }
  return text;
}

// Our rows' fixed decimals, as the command writes them.
std::string ours_fixed(double value, int decimals) {
  char buffer[tessaloc_tool::kMaxFixedLength];
  char* end = decimals == 4 ? tessaloc_tool::write_fixed<4>(buffer, value)
                            : tessaloc_tool::write_fixed<9>(buffer, value);
  return std::string(buffer, end);
}

// parse_number as from_chars; read_plain_number, on the text as a line of
// its own, either declines or reads all of it to the same double.
void expect_same_parse(const std::string& text) {
  double ours = 0, theirs = 0;
  const bool ok = parse_number(text, ours);
  ASSERT_EQ(ok, standard_parse(text, theirs)) << text;
  if (ok) {
    EXPECT_EQ(std::memcmp(&ours, &theirs, sizeof ours), 0)
        << text << ": " << ours << " vs " << theirs;
  }
  // As in the command's buffers: eight zero bytes of room after the line.
  const std::string line = text + "\n" + std::string(8, '\0');
  double plain = 0;
  const char* end = read_plain_number(line.c_str(), plain);
  if (end != nullptr && *end == '\n') {
    ASSERT_TRUE(ok) << text;
    EXPECT_EQ(std::memcmp(&plain, &theirs, sizeof plain), 0) << text;
  }
}

TEST(Numbers, ReadingMatchesFromChars) {
  // Fast-path limits (15 digits, 22 decimals), leading zeros, signs,
  // forms only from_chars reads, and text that is not a number.
  for (const char* text :
       {"0",
        "-0",
        "273628.679",
        "-37.951033417",
        "5796305.617",
        "123456789012345",
        "1234567890123456",
        "12345678901234567890",
        "0.0000000000000000000001",
        "0.00000000000000000000001",
        "000000000000000000000000001.5",
        "9007199254740993",
        "0.1",
        ".5",
        "5.",
        "-.5",
        "1e5",
        "1.5E-3",
        "nan",
        "inf",
        "-",
        ".",
        "",
        "1.2.3",
        "1,5",
        "12a",
        " 1",
        "0x10",
        "4.9e-324",
        "1e999",
        "179769313486231570000000000000000000000000000000000000000000000"}) {
    expect_same_parse(text);
  }
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> coordinate(-1e7, 1e7);
  std::uniform_int_distribution<int> decimals(0, 12);
  for (int i = 0; i < 200000; ++i) {
    char buffer[64];
    const int d = decimals(random);
    auto r = std::to_chars(buffer, buffer + sizeof buffer, coordinate(random),
                           std::chars_format::fixed, d);
    expect_same_parse(std::string(buffer, r.ptr));
  }
  double value = 0;
  EXPECT_TRUE(parse_number("+1.5", value));
  EXPECT_EQ(value, 1.5);
  EXPECT_FALSE(parse_number("+-1.5", value));
}

TEST(Numbers, WritingMatchesToChars) {
  const double tiny = std::numeric_limits<double>::denorm_min();
  // Exact halves at 4 and 9 decimals, their neighbours, values that round
  // to zero from below, the fast path's 2^43 limit, and huge values.
  const double cases[] = {
      0.0, -0.0, 0.00005, 0.00015, 0.000049999999999999996, 2.5e-10, -0.00004,
      -tiny, 273741.29665, 5796489.77625, 144.4248678895, -37.9510334175,
      879609302.2208, 8796.093022208, std::nextafter(8796093022.208, 0.0),
      // Rounding up into the next unit, and the bounds
      // of 8 digits in the whole part.
      9.99995, -0.99999999995, 99999998.99996, 99999998.99994,
      std::nextafter(99999999.0, 0.0), 99999999.0, 99999999.99996,
      100000000.00004, 1e300, -1e300};
  for (double x : cases) {
    for (int d : {4, 9}) {
      EXPECT_EQ(ours_fixed(x, d), standard_fixed(x, d)) << x << " to " << d;
    }
  }
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> coordinate(-2e7, 2e7);
  std::uniform_real_distribution<double> angle(-270, 270);
  for (int i = 0; i < 200000; ++i) {
    const double metres = coordinate(random), degrees = angle(random);
    // Halves on the decimal grid are where rounding is decided.
    const double half = (std::round(metres * 1e4) + 0.5) / 1e4;
    for (auto [x, d] :
         {std::pair{metres, 4}, std::pair{half, 4}, std::pair{degrees, 9}}) {
      ASSERT_EQ(ours_fixed(x, d), standard_fixed(x, d)) << x << " to " << d;
    }
  }
}

}  // namespace

// numbers_benchmark - the command's decimal reading and writing beside the
// libraries that could do the same (std::from_chars and std::to_chars of
// libstdc++, fast_float, fmt) and, for writing, beside the digits two at a
// time from a table that the words replaced, on the text coordinate files
// hold; then a check of
// many random values, bit for bit and byte for byte, against the standard
// functions.
//   numbers_benchmark [values]      (default 10000000 checked)
// Times are ns per number, the fastest of 15 interleaved rounds over
// 1 000 000 numbers, all in one run; run it pinned to one core (taskset).
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#if __has_include(<fast_float/fast_float.h>)
#include <fast_float/fast_float.h>
#define TESSALOC_HAVE_FAST_FLOAT 1
#endif
#if __has_include(<fmt/format.h>)
#include <fmt/compile.h>
#include <fmt/format.h>
#define TESSALOC_HAVE_FMT 1
#endif

#include "numbers.hpp"

namespace {

namespace previous {

using namespace tessaloc_tool::detail;

// Writing: the digits two at a time from a table.
template <int kDecimals>
char* write_fixed(char* p, double value) {
  constexpr double kScale = kPowersOfTen[kDecimals];
  const double y = std::fabs(value) * kScale;
  if (!(y < 8796093022208.0)) return write_fixed_exactly(p, value, kDecimals);
  const auto whole = static_cast<std::int64_t>(y);
  const double fraction = y - static_cast<double>(whole);
  if (!(std::fabs(fraction - 0.5) > 1.0 / 256)) {
    return write_fixed_exactly(p, value, kDecimals);
  }
  const auto n = static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
  if (n != 0 && value < 0) *p++ = '-';
  constexpr auto kIntegerScale = static_cast<std::uint64_t>(kScale);
  p = write_unsigned(p, static_cast<std::uint32_t>(n / kIntegerScale));
  *p++ = '.';
  p += kDecimals;
  write_digits(p, static_cast<std::uint32_t>(n % kIntegerScale), kDecimals);
  return p;
}

// Writing, on little-endian machines: the digits formed eight (or four)
// to a word by multiplications (eight_digits_text, four_digits_text), and a
// fixed margin of 2^-8 around one half.
char* write_fixed_words(char* p, double value) {
  const double y = std::fabs(value) * 1e4;
  if (!(y < 8796093022208.0)) return write_fixed_exactly(p, value, 4);
  const auto whole = static_cast<std::int64_t>(y);
  const double fraction = y - static_cast<double>(whole);
  if (!(std::fabs(fraction - 0.5) > 1.0 / 256)) {
    return write_fixed_exactly(p, value, 4);
  }
  const auto n = static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
  if (n != 0 && value < 0) *p++ = '-';
  const double magnitude = std::fabs(value);
  if (!kWordDigits || !(magnitude < 99999999.0)) {
    p = write_unsigned(p, static_cast<std::uint32_t>(n / 10000));
    *p++ = '.';
    p += 4;
    write_digits(p, static_cast<std::uint32_t>(n % 10000), 4);
    return p;
  }
  auto units = static_cast<std::uint32_t>(magnitude);
  auto decimals = static_cast<std::uint32_t>(n - std::uint64_t{units} * 10000);
  if (decimals == 10000) {
    decimals = 0;
    ++units;
  }
  const int length = digit_count(units);
  const std::uint64_t whole_text =
      eight_digits_text(units) >> (8 * (8 - length));
  std::memcpy(p, &whole_text, 8);
  p += length;
  *p++ = '.';
  const std::uint32_t decimals_text = four_digits_text(decimals);
  std::memcpy(p, &decimals_text, 4);
  return p + 4;
}

}  // namespace previous

using Clock = std::chrono::steady_clock;

// Runs every body (count numbers each) in 15 interleaved rounds, so that
// other work on the machine slows all of them alike, and prints the
// fastest round of each in ns per number, and its ratio to the first.
void race(
    const char* title, std::size_t count,
    const std::vector<std::pair<const char*, std::function<void()>>>& bodies) {
  std::vector<double> best(bodies.size(), 1e300);
  for (int round = 0; round < 15; ++round) {
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      const auto start = Clock::now();
      bodies[i].second();
      const double ns =
          std::chrono::duration<double, std::nano>(Clock::now() - start)
              .count();
      best[i] = std::min(best[i], ns / static_cast<double>(count));
    }
  }
  std::printf("%s:\n", title);
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    std::printf("  %-44s %7.2f ns  %5.2f x ours\n", bodies[i].first, best[i],
                best[i] / best[0]);
  }
}

// Coordinates as the command's rows hold them: eastings, northings and
// heights in metres.
std::vector<double> coordinates(std::size_t n, unsigned seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> easting(166000, 834000),
      northing(1100000, 10000000), height(-100, 4000);
  std::vector<double> values(n);
  for (std::size_t i = 0; i < n; ++i) {
    values[i] = i % 3 == 0   ? easting(random)
                : i % 3 == 1 ? northing(random)
                             : height(random);
  }
  return values;
}

volatile std::size_t g_sink;  // keeps the results of timed loops alive

int benchmark() {
#ifndef TESSALOC_HAVE_FMT
  std::printf(
      "fmt not found at build time (libfmt-dev): its row is left out\n");
#endif
#ifndef TESSALOC_HAVE_FAST_FLOAT
  std::printf(
      "fast_float not found at build time (libfast-float-dev): its row is "
      "left out\n");
#endif
  constexpr std::size_t kCount = 1000000;
  const std::vector<double> values = coordinates(kCount, 1);
  std::vector<char> out(kCount * 24 + 64);
  auto writer = [&](auto write) {
    return [&values, &out, write] {
      char* p = out.data();
      for (double v : values) {
        p = write(p, v);
        *p++ = ',';
      }
      g_sink = static_cast<std::size_t>(p - out.data());
    };
  };
  race("writing with 4 decimals (eastings, northings, heights)", kCount,
       {
           {"write_fixed<4> (ours)", writer([](char* p, double v) {
              return tessaloc_tool::write_fixed<4>(p, v);
            })},
           {"words by multiplications (before)", writer([](char* p, double v) {
              return previous::write_fixed_words(p, v);
            })},
           {"digits two at a time from a table", writer([](char* p, double v) {
              return previous::write_fixed<4>(p, v);
            })},
           {"std::to_chars fixed 4", writer([](char* p, double v) {
              return std::to_chars(p, p + 32, v, std::chars_format::fixed, 4)
                  .ptr;
            })},
#ifdef TESSALOC_HAVE_FMT
           {"fmt::format_to \"{:.4f}\"", writer([](char* p, double v) {
              return fmt::format_to(p, FMT_COMPILE("{:.4f}"), v);
            })},
#endif
       });

  // The text of the same values with 3 decimals, as input files hold them,
  // each ended by a space.
  std::string text;
  for (double v : values) {
    char buffer[32];
    text.append(
        buffer,
        std::to_chars(buffer, buffer + 32, v, std::chars_format::fixed, 3).ptr);
    text += ' ';
  }
  const char* const end = text.data() + text.size();
  auto reader = [&](auto read) {
    return [&text, end, read] {
      const char* p = text.data();
      double sum = 0;
      for (std::size_t i = 0; i < kCount; ++i) {
        double v = 0;
        p = read(p, end, v) + 1;
        sum += v;
      }
      g_sink = static_cast<std::size_t>(sum);
    };
  };
  race("reading 3 decimals", kCount,
       {
           {"read_plain_number (ours)",
            reader([](const char* p, const char*, double& v) {
              return tessaloc_tool::read_plain_number(p, v);
            })},
           {"std::from_chars",
            reader([](const char* p, const char* e, double& v) {
              return std::from_chars(p, e, v).ptr;
            })},
#ifdef TESSALOC_HAVE_FAST_FLOAT
           {"fast_float::from_chars",
            reader([](const char* p, const char* e, double& v) {
              return fast_float::from_chars(p, e, v).ptr;
            })},
#endif
       });
  return 0;
}

// Random values of every magnitude the rows may hold, and halves of the
// decimal grid, where rounding is decided: written as std::to_chars writes
// them, and read back (with 0 to 12 decimals) as std::from_chars reads them.
int check(std::size_t count) {
  std::mt19937_64 random(2024);
  std::uniform_real_distribution<double> metres(-2e7, 2e7), degrees(-360, 360);
  std::uniform_int_distribution<int> exponent(-12, 12), decimals(0, 12);
  std::size_t failures = 0;
  auto fail = [&](const char* what, double x, const char* a, const char* b) {
    if (++failures <= 10) {
      std::printf("MISMATCH %s %.17g: '%s' vs '%s'\n", what, x, a, b);
    }
  };
  char ours[tessaloc_tool::kMaxFixedLength + 16], theirs[400];
  auto compare = [&](double x, auto write, int d) {
    char* end = write(ours, x);
    *end = '\0';
    auto r = std::to_chars(theirs, theirs + sizeof theirs, x,
                           std::chars_format::fixed, d);
    *r.ptr = '\0';
    const char* expected = theirs;
    if (theirs[0] == '-' &&
        std::strspn(theirs + 1, "0.") == std::strlen(theirs + 1)) {
      ++expected;  // no minus sign on a zero
    }
    if (std::strcmp(ours, expected) != 0) fail("writing", x, ours, expected);
  };
  for (std::size_t i = 0; i < count; ++i) {
    const double scaled = metres(random) * std::pow(10.0, exponent(random));
    const double half = (std::round(metres(random) * 1e4) + 0.5) / 1e4;
    for (double x : {scaled, half}) {
      compare(
          x,
          [](char* p, double v) { return tessaloc_tool::write_fixed<4>(p, v); },
          4);
    }
    compare(
        degrees(random),
        [](char* p, double v) { return tessaloc_tool::write_fixed<9>(p, v); },
        9);
    // Reading.
    char text[64];
    auto r = std::to_chars(text, text + 40, scaled, std::chars_format::fixed,
                           decimals(random));
    std::memcpy(r.ptr, "\n\0\0\0\0\0\0\0\0", 9);
    double standard = 0, plain = 0;
    std::from_chars(text, r.ptr, standard);
    const char* stop = tessaloc_tool::read_plain_number(text, plain);
    if (stop != nullptr &&
        (stop != r.ptr || std::memcmp(&plain, &standard, sizeof plain) != 0)) {
      *r.ptr = '\0';
      fail("reading", standard, text, "");
    }
  }
  std::printf(
      "checked %zu values of each kind (4 decimals, halves, 9 decimals, "
      "read back): %zu mismatches\n",
      count, failures);
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t count =
      argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000000;
  benchmark();
  return check(count);
}

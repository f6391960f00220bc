// Fixed-point text against the C library's "%.<decimals>f".
#include "base/fixed_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace h2station {
namespace {

// The string is built from the buffer and what writeFixed returns, so this helper does not rely on
// a terminating zero.
std::string fixedText(double value, int decimals) {
  char text[kLongestFixedText];
  return std::string(text, writeFixed(text, value, decimals));
}

// The reference text. The 16 spare characters leave room for the terminating zero, at which the
// returned string ends; snprintf would cut a longer text, not overrun the buffer.
std::string printed(double value, int decimals) {
  std::vector<char> text(kLongestFixedText + 16);
  std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
  return text.data();
}

// The order matters: the random test takes its decimals from the first five entries, so an
// insertion before the 7 changes what it covers.
constexpr int kDecimals[] = {0, 1, 2, 3, 5, 7, kMostFixedDecimals};  // beyond 5: by std::to_chars

TEST(FixedText, WritesWhatPrintfWritesForEdgeValues) {
  const double inf = std::numeric_limits<double>::infinity();
  // Chosen for what can go wrong: signed zeros, exact halves (2.5 gives "2" without decimals),
  // carries that lengthen the number (99.99999 gives "100.00" with two), a tiny negative that
  // keeps its sign as "-0.00", the smallest subnormal, the last double below 2^64, the largest
  // double, the infinities and NaN.
  const std::vector<double> values = {0.0,
                                      -0.0,
                                      1.0,
                                      -1.0,
                                      0.5,
                                      1.5,
                                      2.5,
                                      -2.5,
                                      0.125,
                                      0.375,
                                      1.0005,
                                      9.995,
                                      99.99999,
                                      0.999999,
                                      -0.0000001,
                                      20.0 - 1e-12,
                                      86400.0,
                                      293.15 - 273.15,
                                      4.9e-324,
                                      2.2250738585072014e-308,
                                      1e15 + 0.5,
                                      9007199254740991.0,
                                      9007199254740993.0,
                                      18446744073709549568.0,
                                      1e22,
                                      -1e300,
                                      std::numeric_limits<double>::max(),
                                      inf,
                                      -inf,
                                      std::nan("")};
  for (const double value : values)
    for (const int decimals : kDecimals)
      EXPECT_EQ(fixedText(value, decimals), printed(value, decimals)) << value << " with " << decimals;
}

TEST(FixedText, RoundsExactHalvesToAnEvenLastDigit) {
  // (2j + 1) / 2^(d + 1) lies exactly half way between two values of d decimals.
  for (const int decimals : kDecimals) {
    for (const double whole : {0.0, 1.0, 2.0, 17.0, 86399.0, 1e6}) {
      for (int j = 0; j < 64; ++j) {
        // With 2 decimals, j = 0 gives 1/8 = 0.125, written "0.12", and j = 1 gives 3/8 = 0.375,
        // written "0.38": both go to the even digit, one down and one up.
        const double value = whole + (2 * j + 1) / std::ldexp(1.0, decimals + 1);
        EXPECT_EQ(fixedText(value, decimals), printed(value, decimals)) << value << " with " << decimals;
        // The negative must mirror the positive; rounding halves towards plus infinity would pass
        // on one side of zero alone.
        EXPECT_EQ(fixedText(-value, decimals), printed(-value, decimals)) << -value << " with " << decimals;
      }
    }
  }
}

TEST(FixedText, WritesWhatPrintfWritesForRandomValuesOfEveryMagnitude) {
  std::mt19937_64 random(20261218);
  std::uniform_real_distribution<double> mantissa(1.0, 2.0);
  // A drawn power of two spreads the values over the magnitudes, from about 1e-12 to 2e24; a
  // uniform draw over that range would give hardly any small number.
  std::uniform_int_distribution<int> exponent(-40, 80);
  int failures = 0;
  // Ten failures end the loop, so that a broken writer does not flood the log.
  for (int k = 0; k < 200000 && failures < 10; ++k) {
    const double value = (k % 2 == 0 ? 1.0 : -1.0) * std::ldexp(mantissa(random), exponent(random));
    // The sign repeats after two values and the decimals after five, so ten values in a row pair
    // both signs with all five counts.
    const int decimals = kDecimals[k % 5];
    const std::string expected = printed(value, decimals);
    if (fixedText(value, decimals) != expected) {
      ++failures;
      ADD_FAILURE() << std::hexfloat << value << " with " << decimals << ": " << fixedText(value, decimals)
                    << " instead of " << expected;
    }
  }
}

// The width is a least width: -1e300 is far longer than 12 characters and must come out whole, and
// a width of 0 pads nothing. 99.995 with one decimal becomes "100.0", so the padding has to be
// counted after the rounding.
TEST(FixedText, ANumberOfAWidthIsPaddedOnTheLeftAsPrintfPadsIt) {
  for (const double value : {0.0, 3.14159, -3.14159, 99.995, 123456.0, -1e300})
    for (const int width : {0, 3, 5, 12})
      for (const int decimals : kDecimals) {
        std::vector<char> expected(kLongestFixedText + 16);
        std::snprintf(expected.data(), expected.size(), "%*.*f", width, decimals, value);
        // EXPECT_STREQ reads up to a terminating zero, so FixedNumber must end its text with one,
        // unlike the buffer that fixedText reads.
        EXPECT_STREQ(FixedNumber(value, decimals, width).text, expected.data()) << width << " " << decimals;
      }
}

}  // namespace
}  // namespace h2station

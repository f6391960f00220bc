// Numbers read and written without the process locale, against the C library's own conversions in the
// C locale (the tests run in it): the same numbers, the same characters taken, the same text.
#include "base/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace h2station {
namespace {

// Inputs where the grammars have corners: signs, points, exponents without digits, hexadecimal, the
// words, values beyond the doubles, white space and what follows a number.
const std::vector<std::string> kCorners = {
    "",
    " ",
    "0",
    "-0",
    "+0",
    "1",
    "+1.5",
    "-.5",
    ".",
    "-.",
    "+",
    "-",
    "+-3",
    "-+3",
    "1.",
    ".e1",
    "1.5.6",
    "1e",
    "1e+",
    "1e-",
    "1e+-3",
    "1e5",
    "1E5",
    "1e5.3",
    "100ergs",
    "1,5",
    "3 # comment",
    "  \t\v\f\r\n 7",
    "\xc2\xa0"
    "5",
    "0x",
    "0X",
    "0xg",
    "0x1",
    "0x1p",
    "0x1p3",
    "0x1P-3",
    "0x.8p1",
    "0x.p1",
    "0x1.8",
    "0xABC",
    "0x1pa",
    "-0x10",
    "inf",
    "INF",
    "-inf",
    "infin",
    "infinit",
    "infinity",
    "INFINITY",
    "infix",
    "nan",
    "NaN",
    "-nan",
    "nanx",
    "na",
    "nan(",
    "nan(ab",
    "nan(ab_9)",
    "1e308",
    "1.8e308",
    "1e400",
    "-1e400",
    "1e-310",
    "4.9e-324",
    "2e-324",
    "1e-400",
    "-1e-400",
    "0.0000001e-320",
    "1e5000",
    "0x1p2000",
    "0x1p-2000",
    "0x0.0001p-1070",
    std::string(400, '9'),
    "0." + std::string(400, '0') + "1",
    "1e99999999999999999999",
    "1e-99999999999999999999",
    "20.5,3.25",
    "7,nan",
    "1e,5",
    "1e+,5",
    "0x1p,5",
    "0x,5",
    "1 ,5",
    "1, 5",
};

// Random short texts of the characters numbers are made of, and a few others.
std::vector<std::string> randomTexts(int count) {
  static constexpr char kCharacters[] = "0123456789.+-eEpPxXabcdfinftyINFTYaAN() ,\t";
  // The seed is fixed, so with the same standard library a failing text comes back on the next run
  // and can be studied.
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> length(0, 9);
  // sizeof counts the terminating NUL and the bounds of the distribution are inclusive, so the
  // last index is sizeof - 2. With sizeof - 1 a NUL could be drawn, and the text handed to the C
  // functions would end there.
  std::uniform_int_distribution<int> pick(0, sizeof kCharacters - 2);
  std::vector<std::string> texts;
  for (int k = 0; k < count; ++k) {
    std::string text;
    // The length is drawn once, as the loop starts. A draw of 0 leaves an empty text, which is a
    // valid input too.
    for (int n = length(random); n > 0; --n) text += kCharacters[pick(random)];
    texts.push_back(text);
  }
  return texts;
}

std::vector<std::string> inputs() {
  std::vector<std::string> all = kCorners;
  const std::vector<std::string> random = randomTexts(200000);
  all.insert(all.end(), random.begin(), random.end());
  return all;
}

void expectSameNumber(double actual, double expected) {
  // A NaN never equals itself, so for one only the class and the sign are compared. Its payload is
  // left open.
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << actual;
    EXPECT_EQ(std::signbit(actual), std::signbit(expected));
  } else {
    // Comparing the bits tells -0.0 from 0.0, which == would take as equal: "-0" has to keep its
    // sign.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(actual), std::bit_cast<std::uint64_t>(expected))
        << actual << " != " << expected;
  }
}

TEST(NumberText, ReadsWhatStrtodReads) {
  for (const std::string& text : inputs()) {
    SCOPED_TRACE("[" + text + "]");
    char* end = nullptr;
    const double expected = std::strtod(text.c_str(), &end);
    // strtod leaves end at the start of the text when it converts nothing, so a length of 0 means
    // no number. Otherwise the length includes the white space skipped before the number: " 7"
    // takes 2.
    const auto taken = static_cast<std::size_t>(end - text.c_str());
    const std::optional<NumberRead> read = readNumber(text);
    if (taken == 0) {
      EXPECT_FALSE(read.has_value());
      continue;
    }
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->length, taken);
    expectSameNumber(read->value, expected);
    // Stops at the first text that differs. One mistake in the grammar could otherwise fail
    // thousands of the 200000 random texts.
    if (HasFailure()) return;
  }
}

TEST(NumberText, ScansWhatScanfScans) {
  for (const std::string& text : inputs()) {
    SCOPED_TRACE("[" + text + "]");
    double expected = 0.0;
    int taken = -1;
    // %n stores how many characters were taken and does not add to the result, so a good
    // conversion returns 1. An empty text returns EOF, which counts as not scanned. By the C
    // standard scanf may refuse what strtod reads in part: "1e+" gives strtod a 1, while scanf has
    // already taken the unfinished exponent. Hence scanNumber has its own expectations.
    const bool scanned = std::sscanf(text.c_str(), "%lf%n", &expected, &taken) == 1;
    const std::optional<NumberRead> read = scanNumber(text);
    ASSERT_EQ(read.has_value(), scanned);
    if (!scanned) continue;
    EXPECT_EQ(read->length, static_cast<std::size_t>(taken));
    expectSameNumber(read->value, expected);
    if (HasFailure()) return;
  }
}

TEST(NumberText, WritesWhatPrintfWrites) {
  // 0.5, 1.5 and 2.5 are exact in binary, so at no decimals they are true ties, which the usual
  // rounding to even writes as 0, 2 and 2. 1.0005 and 9.995 are not exact, so their rounding
  // follows the stored double and not the decimal digits seen here.
  std::vector<double> values = {0.0,
                                -0.0,
                                0.5,
                                1.5,
                                2.5,
                                -2.5,
                                0.125,
                                0.375,
                                1.0005,
                                9.995,
                                99.99999,
                                1e-5,
                                123456.789,
                                1e15 + 0.5,
                                1e22,
                                -1e300,
                                4.9e-324,
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                std::nan(""),
                                -std::nan("")};
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> exponent(-12.0, 12.0);
  std::uniform_int_distribution<int> eighths(-8000, 8000);
  for (int k = 0; k < 2000; ++k) {
    values.push_back(std::pow(10.0, exponent(random)) * (k % 2 == 0 ? 1 : -1));
    values.push_back(eighths(random) / 8.0);  // exact halves at every number of decimals
  }
  const struct {
    const char* conversion;
    std::string (*write)(double, int);
    // The fewest digits tried. For %g the C standard takes a precision of 0 as 1, so generalText
    // starts at 1.
    int lowest;
  } conversions[] = {{"f", fixedText, 0}, {"g", generalText, 1}, {"e", scientificText, 0}};
  // The longest text is the largest double with 17 decimals: 309 digits, the point and 17 more
  // make 327 characters, and the NUL still fits. snprintf would cut a longer one without failing
  // the test by itself.
  std::vector<char> expected(400);
  for (const auto& c : conversions) {
    for (int digits = c.lowest; digits <= 17; ++digits) {
      const std::string format = std::string("%.*") + c.conversion;
      for (const double value : values) {
        std::snprintf(expected.data(), expected.size(), format.c_str(), digits, value);
        ASSERT_EQ(c.write(value, digits), expected.data()) << format << " " << digits;
      }
    }
  }
}

}  // namespace
}  // namespace h2station

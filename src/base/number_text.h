// Numbers read from and written to text independently of the process locale: a program that embeds
// the library (Python under a decimal-comma locale, say) reads and writes the same bytes as the command
// line. Reading takes the C library's grammars in the C locale, so that every file reads as it always
// has; writing gives the C library's conversions in the C locale, byte for byte.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace h2station {

// A number read from the start of a text, and how many characters of the text it took.
struct NumberRead {
  double value = 0.0;
  std::size_t length = 0;
};

// The number at the start of `text` as strtod reads it in the C locale: white space first, a sign,
// then a decimal or hexadecimal ("0x") number, "inf", "infinity", "nan" or "nan(chars)" in any case; a
// number beyond the doubles is ±infinity, one too small for them 0. Empty when no number starts there.
std::optional<NumberRead> readNumber(std::string_view text);

// The number at the start of `text` as the conversion "%lf" of scanf takes it in the C locale. It
// reads like readNumber but takes what could still have become a number ("1e+" of "1e+x" reads 1 and
// takes three characters), and refuses "0x" without a digit and "inf" followed by a part of "inity".
std::optional<NumberRead> scanNumber(std::string_view text);

// The numbers at the start of `text` as the conversions "%lf,%lf,..." of scanf take them, a comma right
// after each number but the last, into `values`: returns how many were read, at most values.size().
int scanNumberList(std::string_view text, std::span<double> values);

namespace detail {

// Room for the longest text of a conversion with `precision`: sign, the 309 digits of the largest
// double, point and decimals, or an exponent.
inline std::string convertedText(double value, std::chars_format format, int precision) {
  std::string text(static_cast<std::size_t>(330 + std::max(precision, 0)), '\0');
  text.resize(static_cast<std::size_t>(
      std::to_chars(text.data(), text.data() + text.size(), value, format, precision).ptr - text.data()));
  return text;
}

}  // namespace detail

// `value` as "%.<decimals>f" writes it in the C locale.
inline std::string fixedText(double value, int decimals) {
  return detail::convertedText(value, std::chars_format::fixed, decimals);
}

// `value` as "%.<digits>g" writes it in the C locale.
inline std::string generalText(double value, int digits) {
  return detail::convertedText(value, std::chars_format::general, digits);
}

// `value` as "%.<decimals>e" writes it in the C locale.
inline std::string scientificText(double value, int decimals) {
  return detail::convertedText(value, std::chars_format::scientific, decimals);
}

// `text` followed by spaces up to `width` characters, as "%-<width>s" writes it.
inline std::string padRight(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// Spaces up to `width` characters, then `text`, as "%<width>s" writes it.
inline std::string padLeft(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

}  // namespace h2station

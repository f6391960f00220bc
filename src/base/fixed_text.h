// Numbers as the conversion "%.<decimals>f" writes them, without parsing a format or asking the locale.
#pragma once

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

namespace h2station {

// Room for the longest text of writeFixed: sign, the 309 digits of the largest double, point and up to
// 19 decimals.
inline constexpr int kLongestFixedText = 330;
inline constexpr int kMostFixedDecimals = 19;

namespace detail {

inline constexpr std::uint64_t kPowersOfFive[] = {1, 5, 25, 125, 625, 3125};
inline constexpr std::uint64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000};

// Writes the `digits` low decimal digits of `value`, leading zeros included.
inline char* writeDigits(char* out, std::uint64_t value, int digits) {
  for (int k = digits - 1; k >= 0; --k) {
    out[k] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + digits;
}

}  // namespace detail

// Writes `value` with `decimals` (0..kMostFixedDecimals) digits after the point, exactly as
// "%.<decimals>f" does: the exact binary value rounded to nearest, an exact half to an even last digit,
// and a minus sign on every negative value and on −0. Returns the end of the text; `out` needs
// kLongestFixedText chars, whatever the value.
//
// A finite value is M·2^E with an integer M < 2^53. Below 2^64 its integer part is M shifted and its
// fraction R/2^s with R < 2^s, s = −E; the decimals are R·10^d / 2^s = R·5^d / 2^(s−d), rounded. When
// R·5^d fits in 64 bits every step is exact integer arithmetic; otherwise (and for very large, infinite
// or NaN values, and for more than 5 decimals) std::to_chars, which gives the same text more slowly,
// writes the value.
inline char* writeFixed(char* out, double value, int decimals) {
  if (decimals > 5)
    return std::to_chars(out, out + kLongestFixedText, value, std::chars_format::fixed, decimals).ptr;
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  const int exponentField = static_cast<int>((bits >> 52) & 0x7ff);
  const std::uint64_t fractionField = bits & ((std::uint64_t{1} << 52) - 1);
  const std::uint64_t m = exponentField == 0 ? fractionField : fractionField | (std::uint64_t{1} << 52);
  const int e = (exponentField == 0 ? 1 : exponentField) - 1075;  // value = ±m·2^e
  const std::uint64_t five = detail::kPowersOfFive[decimals];
  std::uint64_t integer = 0, fraction = 0;  // the integer part and R of the fraction R/2^s
  int s = 0;
  if (e >= 0) {
    if (e > 10)
      return std::to_chars(out, out + kLongestFixedText, value, std::chars_format::fixed, decimals).ptr;
    integer = m << e;
  } else {
    s = -e;
    integer = s < 64 ? m >> s : 0;
    fraction = s < 64 ? m & ((std::uint64_t{1} << s) - 1) : m;
  }
  if (fraction > std::numeric_limits<std::uint64_t>::max() / five)
    return std::to_chars(out, out + kLongestFixedText, value, std::chars_format::fixed, decimals).ptr;
  // The decimals as an integer q below 10^decimals, rounded half to even; a carry goes to the integer.
  const std::uint64_t product = fraction * five;
  std::uint64_t q = product;
  const int shift = s - decimals;  // the fraction's decimals are product / 2^shift
  if (shift > 64) {
    q = 0;  // product < 2^64 ≤ half of 2^shift
  } else if (shift > 0) {
    q = shift == 64 ? 0 : product >> shift;
    const std::uint64_t rest = shift == 64 ? product : product & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    const std::uint64_t lastDigit = decimals == 0 ? integer : q;  // the digit an exact half makes even
    if (rest > half || (rest == half && (lastDigit & 1) != 0)) ++q;
  } else {
    q = product << -shift;
  }
  if (q == detail::kPowersOfTen[decimals]) {
    q = 0;
    ++integer;
  }
  if ((bits >> 63) != 0) *out++ = '-';
  out = std::to_chars(out, out + kLongestFixedText, integer).ptr;
  if (decimals == 0) return out;
  *out++ = '.';
  return detail::writeDigits(out, q, decimals);
}

// A number as "%<width>.<decimals>f" writes it (decimals 0..5), held in the record itself: text for the
// lines shown while the day runs, where nothing may allocate.
struct FixedNumber {
  FixedNumber(double value, int decimals, int width = 0) {
    const int length = static_cast<int>(writeFixed(text, value, decimals) - text);
    const int pad = std::clamp(width, length, kLongestFixedText) - length;
    std::memmove(text + pad, text, static_cast<std::size_t>(length));
    std::memset(text, ' ', static_cast<std::size_t>(pad));
    text[length + pad] = '\0';
  }
  char text[kLongestFixedText + 1];
};

}  // namespace h2station

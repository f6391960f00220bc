#include "base/number_text.h"

#include <limits>
#include <system_error>

namespace h2station {
namespace {

// White space in the C locale.
bool isSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isHexPrefix(std::string_view text) {
  return text.size() >= 2 && text[0] == '0' && lower(text[1]) == 'x';
}

// Whether the unsigned number `text` (digits, a point, an exponent; hexadecimal digits and a binary
// exponent when `hex`), which no double holds, is above 1: its first significant digit stands before
// the point once the exponent is applied. Such a number is far above or far below 1.
bool isAboveOne(std::string_view text, bool hex) {
  std::size_t i = 0;
  long long order = 0;  // digits before the point from the first significant one; minus the zeros after it
  bool significant = false;
  for (; i < text.size() && (hex ? isHexDigit(text[i]) : isDigit(text[i])); ++i) {
    significant = significant || text[i] != '0';
    if (significant) ++order;
  }
  if (i < text.size() && text[i] == '.') ++i;
  for (; i < text.size() && (hex ? isHexDigit(text[i]) : isDigit(text[i])); ++i) {
    if (significant) continue;
    if (text[i] != '0') significant = true;
    if (!significant) --order;
  }
  if (hex) order *= 4;
  long long exponent = 0;
  if (i < text.size() && (lower(text[i]) == 'e' || lower(text[i]) == 'p')) {
    ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    // Beyond a million the exponent decides alone.
    for (; i < text.size() && isDigit(text[i]); ++i)
      if (exponent < 1'000'000) exponent = exponent * 10 + (text[i] - '0');
    if (negative) exponent = -exponent;
  }
  return order + exponent > 0;
}

}  // namespace

std::optional<NumberRead> readNumber(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && isSpace(text[start])) ++start;
  bool negative = false;
  if (start < text.size() && (text[start] == '-' || text[start] == '+')) negative = text[start++] == '-';
  const std::string_view magnitude = text.substr(start);
  if (magnitude.empty() || magnitude[0] == '-' || magnitude[0] == '+') return std::nullopt;

  double value = 0.0;
  std::from_chars_result read{};
  const bool hex = isHexPrefix(magnitude);
  if (hex) {
    // "0x" without a hexadecimal digit is the number 0 followed by an x.
    const std::string_view digits = magnitude.substr(2);
    const bool hasDigit =
        !digits.empty() &&
        (isHexDigit(digits[0]) || (digits[0] == '.' && digits.size() > 1 && isHexDigit(digits[1])));
    read = hasDigit
               ? std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::hex)
               : std::from_chars_result{magnitude.data() + 1, std::errc{}};
  } else {
    read = std::from_chars(magnitude.data(), magnitude.data() + magnitude.size(), value);
    if (read.ec == std::errc::invalid_argument) return std::nullopt;
  }
  if (read.ec == std::errc::result_out_of_range) {
    const std::size_t digits = hex ? 2 : 0;
    const std::string_view number(magnitude.data() + digits,
                                  static_cast<std::size_t>(read.ptr - magnitude.data()) - digits);
    value = isAboveOne(number, hex) ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return NumberRead{negative ? -value : value, static_cast<std::size_t>(read.ptr - text.data())};
}

std::optional<NumberRead> scanNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isSpace(text[i])) ++i;
  const std::size_t start = i;
  const auto at = [&text](std::size_t k) { return k < text.size() ? text[k] : '\0'; };
  // Takes the letters of `word` in any case, or refuses.
  const auto take = [&](std::string_view word) {
    for (const char c : word)
      if (lower(at(i++)) != c) return false;
    return true;
  };
  if (at(i) == '-' || at(i) == '+') ++i;
  const std::size_t afterSign = i;
  if (lower(at(i)) == 'n') {
    if (!take("nan")) return std::nullopt;
  } else if (lower(at(i)) == 'i') {
    if (!take("inf")) return std::nullopt;
    if (lower(at(i)) == 'i' && !take("inity")) return std::nullopt;
  } else {
    // Digits, one point and one exponent with its sign, in the order a number may have them.
    bool hex = false, digit = false, point = false, exponent = false;
    if (at(i) == '0') {
      ++i;
      if (lower(at(i)) == 'x') {
        hex = true;
        ++i;
      } else {
        digit = true;
      }
    }
    const char exponentLetter = hex ? 'p' : 'e';
    for (;; ++i) {
      const char c = at(i);
      if (isDigit(c) || (hex && !exponent && isHexDigit(c))) {
        digit = true;
      } else if (exponent && lower(at(i - 1)) == exponentLetter && (c == '-' || c == '+')) {
      } else if (digit && !exponent && lower(c) == exponentLetter) {
        exponent = point = true;
      } else if (!point && c == '.') {
        point = true;
      } else {
        break;
      }
    }
    if (i == afterSign || (hex && i == afterSign + 2)) return std::nullopt;
  }
  const std::optional<NumberRead> number = readNumber(text.substr(start, i - start));
  if (!number) return std::nullopt;
  return NumberRead{number->value, i};
}

int scanNumberList(std::string_view text, std::span<double> values) {
  int read = 0;
  std::size_t at = 0;
  for (double& value : values) {
    if (read > 0) {
      if (text.substr(at, 1) != ",") break;
      ++at;
    }
    const std::optional<NumberRead> number = scanNumber(text.substr(at));
    if (!number) break;
    value = number->value;
    at += number->length;
    ++read;
  }
  return read;
}

}  // namespace h2station

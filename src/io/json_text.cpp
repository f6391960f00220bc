/*
 * Appends strings and numbers in JSON form to a text that the caller builds up piece by piece.
 */
#include "io/json_text.h"

#include <charconv>
#include <cmath>

namespace h2station {

void appendJsonString(std::string& json, std::string_view text) {
  json += '"';
  for (char c : text) {
    // As a signed char, a UTF-8 byte from 0x80 up would be negative and pass for a control
    // character below.
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (c == '\n') {
      json += "\\n";
    } else if (c == '\t') {
      json += "\\t";
    } else if (c == '\r') {
      json += "\\r";
    } else if (u < 0x20) {
      static constexpr char kHexDigits[] = "0123456789abcdef";
      json += "\\u00";
      // For 0x1f the high half gives 1 and the low half f, so the four digits are 001f.
      json += kHexDigits[u >> 4];
      json += kHexDigits[u & 0xF];
    } else {
      json += c;
    }
  }
  json += '"';
}

void appendJsonNumber(std::string& json, double value) {
  if (!std::isfinite(value)) {
    json += "null";
    return;
  }
  // The longest shortest form of a double has 24 characters.
  char text[32];
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
  json.append(text, written.ptr);
}

}  // namespace h2station

/*
 * Builds the one-line texts about files and numbers; each file message passes its path through
 * shownPath, so a line end in a name cannot split the line.
 */
#include "base/text_input.h"

#include <cerrno>
#include <cstring>

#include "base/number_text.h"

namespace h2station {

std::string shownPath(std::string_view path) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(path.size());
  for (const char c : path) {
    // Where char is signed, bytes from 0x80 up would be negative and count as control bytes;
    // unsigned, they pass unchanged and UTF-8 names stay readable.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      shown += "\\x";
      // High half first: the byte 0x1B becomes \x1B.
      shown += kHexDigits[byte >> 4];
      shown += kHexDigits[byte & 0xF];
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string missingFileMessage(const std::string& path) {
  return shownPath(path) + " The file can not be found. Please check the file location and name.";
}

std::string unreadableFileMessage(const std::string& path, ReadEnd end) {
  if (end == ReadEnd::tooLong)
    return shownPath(path) + " holds more than " + std::to_string(kMostInputPieces) +
           " lines; no input of a station is that long.";
  return shownPath(path) + " could not be read to its end.";
}

std::string uncreatableFileMessage(const std::string& path, int error) {
  return shownPath(path) + " cannot be created: " + std::strerror(error) + ".";
}

// With 6 digits, 1234567 gives "1.23457e+06".
std::string numberInMessage(double value, int digits) {
  return generalText(value, digits);
}

}  // namespace h2station

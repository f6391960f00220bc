#include "io/toml_shape.h"

#include <vector>

namespace h2station {
namespace {

// A single pass over the text. Every step moves forward, so the scan ends after at most one look at
// each character and never recurses.
class ShapeScanner {
 public:
  explicit ShapeScanner(std::string_view text) : text_(text) {}

  std::optional<TomlShapeProblem> scan() {
    while (!problem_) {
      skipBlanks(true);
      if (atEnd()) break;
      if (peek() == '[') {
        scanHeader();
      } else if (const std::size_t before = at_; scanKey() && peek() == '=') {
        advance();
        scanValue();
      } else if (at_ == before) {
        if (static_cast<unsigned char>(peek()) >= 0x80) reportOutsideAscii();
        advance();  // text that is neither key nor header: the parser reports it
      }
    }
    return problem_;
  }

 private:
  bool atEnd() const { return at_ >= text_.size(); }
  char peek(std::size_t ahead = 0) const { return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0'; }
  void advance() {
    if (text_[at_] == '\n') {
      ++line_;
      lineStart_ = at_ + 1;
    }
    ++at_;
  }
  bool startsWith(std::string_view token) const { return text_.substr(at_).starts_with(token); }

  // Characters (not bytes: UTF-8 continuation bytes take no room) from the line start to `at`, from 1.
  int columnOf(std::size_t at) const {
    int column = 1;
    for (std::size_t i = lineStart_; i < at; ++i)
      if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++column;
    return column;
  }
  void report(std::size_t at, std::string message) {
    if (!problem_) problem_ = TomlShapeProblem{line_, columnOf(at), std::move(message)};
  }

  // Outside strings and comments TOML is ASCII; the parser's own test of other characters there is not
  // to be relied on, so such a character is refused before it.
  void reportOutsideAscii() {
    report(at_,
           "a character other than ASCII outside a string or comment; a key of other characters "
           "goes in quotes");
  }

  // Spaces and tabs; with `lineEnds`, also line ends and comments.
  void skipBlanks(bool lineEnds) {
    while (!atEnd()) {
      const char c = peek();
      if (c == ' ' || c == '\t' || (lineEnds && (c == '\n' || c == '\r'))) {
        advance();
      } else if (lineEnds && c == '#') {
        while (!atEnd() && peek() != '\n') advance();
      } else {
        break;
      }
    }
  }

  // A string of any of the four kinds, from its opening quote. A one-line string ends at the line
  // end, where the parser stops too.
  void skipString() {
    const char quote = peek();
    const bool escapes = quote == '"';
    if (startsWith(std::string_view(quote == '"' ? "\"\"\"" : "'''"))) {
      for (int i = 0; i < 3; ++i) advance();
      while (!atEnd()) {
        if (escapes && peek() == '\\') {
          advance();
          if (!atEnd()) advance();
        } else if (peek() == quote && peek(1) == quote && peek(2) == quote) {
          // Up to two quotes before the closing three belong to the string.
          for (int i = 0; i < 3; ++i) advance();
          for (int i = 0; i < 2 && peek() == quote; ++i) advance();
          return;
        } else {
          advance();
        }
      }
      return;
    }
    advance();
    while (!atEnd() && peek() != '\n') {
      const char c = peek();
      advance();
      if (c == quote) return;
      if (escapes && c == '\\' && !atEnd() && peek() != '\n') advance();
    }
  }

  // A part of a bare key; bytes of other characters count as such too, so no part goes unseen.
  static bool isBareKeyByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || u >= 0x80;
  }

  // A key of parts joined by dots; reports one of more than kMostKeyParts parts. Returns whether a key
  // was read; the scan then stands after it and the blanks that follow.
  bool scanKey() {
    const std::size_t start = at_;
    int parts = 0;
    while (true) {
      skipBlanks(false);
      if (peek() == '"' || peek() == '\'') {
        skipString();
      } else if (!atEnd() && isBareKeyByte(peek())) {
        while (!atEnd() && isBareKeyByte(peek())) {
          if (static_cast<unsigned char>(peek()) >= 0x80) reportOutsideAscii();
          advance();
        }
      } else {
        if (!atEnd() && static_cast<unsigned char>(peek()) >= 0x80) reportOutsideAscii();
        break;
      }
      if (++parts > kMostKeyParts) {
        report(start, "a key of more than " + std::to_string(kMostKeyParts) +
                          " dotted parts; the keys of a station have 3 at most");
        return false;
      }
      skipBlanks(false);
      if (!atEnd() && static_cast<unsigned char>(peek()) >= 0x80) reportOutsideAscii();
      if (peek() != '.') break;
      advance();
    }
    return parts > 0;
  }

  void scanHeader() {
    advance();
    if (peek() == '[') advance();  // an array of tables
    scanKey();
    while (!atEnd() && peek() != '\n' && peek() != '#' && !problem_) {
      if (static_cast<unsigned char>(peek()) >= 0x80) reportOutsideAscii();
      advance();
    }
  }

  // A value and every array and inline table within it.
  void scanValue() {
    std::vector<char> open;  // the brackets of the arrays and inline tables being read
    while (!problem_) {
      // Line ends and comments within an inline table are taken as within an array: the parser
      // refuses them, and no nesting is lost to a new line either way.
      skipBlanks(!open.empty());
      if (atEnd()) return;
      const char c = peek();
      if (c == '[' || c == '{') {
        if (static_cast<int>(open.size()) == kMostValueNesting) {
          report(at_, "arrays and inline tables nested more than " + std::to_string(kMostValueNesting) +
                          " deep; a station nests them 2 deep at most");
          return;
        }
        open.push_back(c);
        advance();
        if (c == '{') scanInlineKey();
        continue;
      }
      if (c == ']' || c == '}' || c == ',') {
        if (open.empty()) return;
        advance();
        if (c == ',') {
          if (open.back() == '{') scanInlineKey();
          continue;
        }
        open.pop_back();
      } else if (c == '"' || c == '\'') {
        skipString();
      } else if (c == '\n' || c == '#') {
        return;  // the end of the line outside an array
      } else {
        do {
          if (static_cast<unsigned char>(peek()) >= 0x80) reportOutsideAscii();
          advance();
        } while (!atEnd() && std::string_view(" \t\r\n,[]{}#").find(peek()) == std::string_view::npos);
      }
      if (open.empty()) return;
    }
  }

  // The key of an entry of an inline table, and its equals sign.
  void scanInlineKey() {
    skipBlanks(false);
    if (peek() == '}') return;
    if (scanKey() && peek() == '=') advance();
  }

  std::string_view text_;
  std::size_t at_ = 0;
  int line_ = 1;
  std::size_t lineStart_ = 0;
  std::optional<TomlShapeProblem> problem_;
};

}  // namespace

std::optional<TomlShapeProblem> checkTomlShape(std::string_view text) {
  return ShapeScanner(text).scan();
}

}  // namespace h2station

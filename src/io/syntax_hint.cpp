#include "io/syntax_hint.h"

#include <algorithm>
#include <vector>

#include "base/number_text.h"

namespace h2station {
namespace {

constexpr std::string_view kSpace = " \t\r";

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Calls `visit(i)` for each place `i` of `line`, from `from` on, whose character stands outside quotes,
// until it returns true; the place where it did, or npos.
template <typename Visit>
std::size_t scanOutsideQuotes(std::string_view line, std::size_t from, Visit visit) {
  char quote = 0;
  for (std::size_t i = from; i < line.size(); ++i) {
    const char c = line[i];
    if (quote != 0) {
      if (c == '\\' && quote == '"')
        ++i;
      else if (c == quote)
        quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (visit(i)) {
      return i;
    }
  }
  return std::string_view::npos;
}

// The place of the first `wanted` of `line` outside quotes, or npos.
std::size_t findOutsideQuotes(std::string_view line, char wanted) {
  return scanOutsideQuotes(line, 0, [&](std::size_t i) { return line[i] == wanted; });
}

// The line without its comment.
std::string_view codeOf(std::string_view line) {
  return trimmed(line.substr(0, findOutsideQuotes(line, '#')));
}

bool isHeader(std::string_view code) {
  return code.starts_with('[');
}

// "banks.hp" of "[banks.hp]", "[ banks . hp ]" or "[[banks.\"hp\"]]".
std::string headerName(std::string_view code) {
  std::string name;
  for (const char c : code)
    if (c != '[' && c != ']' && c != '"' && c != '\'' && c != ' ' && c != '\t') name += c;
  return name;
}

std::string keyName(std::string_view section, std::string_view key) {
  std::string name(section);
  if (!name.empty()) name += '.';
  for (const char c : key)
    if (c != '"' && c != '\'' && c != ' ' && c != '\t') name += c;
  return name;
}

bool isDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view withoutSign(std::string_view text) {
  return text.starts_with('+') || text.starts_with('-') ? text.substr(1) : text;
}

// A number as TOML writes it, whole: digits, a point, an exponent.
bool isNumber(std::string_view text) {
  const std::string_view digits = withoutSign(text);
  if (digits.empty() || !(digits[0] >= '0' && digits[0] <= '9')) return false;
  const std::optional<NumberRead> read = readNumber(text);
  return read && read->length == text.size() && text.find_first_of("xXnN") == std::string_view::npos;
}

bool isLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A word such as a code's name or a path, written without its quotes.
bool isBareWord(std::string_view text) {
  if (text.empty() || !isLetter(text[0]) || text == "true" || text == "false" || text == "inf" ||
      text == "nan")
    return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return isLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == '/';
  });
}

}  // namespace

std::string numberMeant(std::string_view text) {
  const std::string_view magnitude = withoutSign(text);
  const std::string sign(text.substr(0, text.size() - magnitude.size()));
  const std::size_t comma = magnitude.find(',');
  if (comma != std::string_view::npos &&
      magnitude.find_first_not_of("0123456789,.") == std::string_view::npos) {
    // One comma between digits is a decimal comma; more, or a point besides, separate thousands in
    // groups of three.
    const bool decimalComma = magnitude.find(',', comma + 1) == std::string_view::npos &&
                              magnitude.find('.') == std::string_view::npos &&
                              isDigits(magnitude.substr(comma + 1));
    if (!decimalComma) {
      const std::string_view whole = magnitude.substr(0, magnitude.find('.'));
      if (comma >= whole.size()) return {};  // a comma after the point separates no thousands
      for (std::size_t at = comma; at != std::string_view::npos; at = whole.find(',', at + 1))
        if (!isDigits(whole.substr(at + 1, 3)) || (at + 4 < whole.size() && whole[at + 4] != ',')) return {};
    }
    std::string number = sign;
    for (const char c : magnitude)
      if (c != ',')
        number += c;
      else if (decimalComma)
        number += '.';
    return isNumber(number) ? number : std::string();
  }
  if (magnitude.starts_with('.') && isNumber(sign + "0" + std::string(magnitude)))
    return sign + "0" + std::string(magnitude);
  if (magnitude.ends_with('.') && isNumber(std::string(text) + "0")) return std::string(text) + "0";
  // A number and its unit: "0.2 m3", "35 MPa".
  const std::size_t space = text.find_first_of(kSpace);
  if (space == std::string_view::npos) return {};
  const std::string_view unit = trimmed(text.substr(space));
  return isNumber(text.substr(0, space)) && !unit.empty() && isLetter(unit[0])
             ? std::string(text.substr(0, space))
             : std::string();
}

namespace {

// What to write for the value `value` the parser could not read; empty when it is no known slip.
std::string valueHint(std::string_view value) {
  const std::string shown(value);
  if (value.empty()) return "has no value; write one after the =";
  if (const std::string number = numberMeant(value); !number.empty())
    return shown + " is not a number; write " + number +
           (value.find_first_of(kSpace) == std::string_view::npos ? "" : " alone: the key names the unit");
  if (isBareWord(value)) return shown + " is not a value; a word goes in quotes: write \"" + shown + "\"";
  if ((value.starts_with('"') || value.starts_with('\'')) &&
      value.find(value.front(), 1) == std::string_view::npos)
    return shown + " lacks its closing quote; write " + shown + value.front();
  if (withoutSign(value).find_first_not_of("0123456789.eE+-_") == std::string_view::npos)
    return shown + " is not a number";
  return {};
}

// The key line whose value reaches `line` (an array over several lines), if any: its index.
std::optional<std::size_t> openValueLine(const std::vector<std::string_view>& lines, std::size_t line) {
  int depth = 0;
  for (std::size_t k = line; k-- > 0;) {
    const std::string_view code = codeOf(lines[k]);
    if (isHeader(code)) return std::nullopt;
    const std::size_t equals = findOutsideQuotes(code, '=');
    const std::string_view value = equals == std::string_view::npos ? code : code.substr(equals + 1);
    for (std::size_t i = 0; i < value.size(); ++i) {
      const std::size_t bracket = value.find_first_of("[]", i);
      if (bracket == std::string_view::npos) break;
      depth += value[bracket] == '[' ? 1 : -1;
      i = bracket;
    }
    if (equals != std::string_view::npos) return depth > 0 ? std::optional(k) : std::nullopt;
  }
  return std::nullopt;
}

// The pairs of the inline table that opens at `brace` of `line`, each with the place of the comma or
// brace that ends it.
struct InlinePair {
  std::string_view text;
  std::size_t end;
};

std::vector<InlinePair> inlinePairs(std::string_view line, std::size_t brace) {
  std::vector<InlinePair> pairs;
  int depth = 0;
  std::size_t start = brace + 1;
  const std::size_t stop = scanOutsideQuotes(line, start, [&](std::size_t i) {
    const char c = line[i];
    if (c == '#' || (c == '}' && depth == 0)) return true;  // a comment, or the table's end
    if (c == '{' || c == '[') {
      ++depth;
    } else if ((c == '}' || c == ']') && depth > 0) {
      --depth;
    } else if (c == ',' && depth == 0) {
      pairs.push_back({line.substr(start, i - start), i});
      start = i + 1;
    }
    return false;
  });
  const std::size_t end = stop == std::string_view::npos ? line.size() : stop;
  pairs.push_back({line.substr(start, end - start), end});
  return pairs;
}

bool isDigitsAndPoints(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789.") == std::string_view::npos;
}

// Words `hint`, whose key is that of the inline table opening at `brace` of `line`, for an error at
// `column` (from 0) in the table: it names the pair the parser stopped in, or the pair before it when a
// decimal comma has cut a number in two ("volume_m3 = 0,2" reads as the pair "volume_m3 = 0" and a key
// "2").
void hintInInlineTable(std::string_view line, std::size_t brace, std::size_t column, SyntaxHint& hint) {
  const std::vector<InlinePair> pairs = inlinePairs(line, brace);
  std::size_t at = 0;
  while (at + 1 < pairs.size() && pairs[at].end < column) ++at;
  const std::size_t equals = findOutsideQuotes(pairs[at].text, '=');
  if (equals != std::string_view::npos) {
    const std::size_t pairStart = static_cast<std::size_t>(pairs[at].text.data() - line.data());
    const std::string better = valueHint(trimmed(pairs[at].text.substr(equals + 1)));
    hint.key = keyName(hint.key, trimmed(pairs[at].text.substr(0, equals)));
    if (!better.empty() && column > pairStart + equals) hint.message = better;
    return;
  }
  if (at == 0) return;
  const std::string_view before = pairs[at - 1].text;
  const std::size_t beforeEquals = findOutsideQuotes(before, '=');
  if (beforeEquals == std::string_view::npos) return;
  std::string value(trimmed(before.substr(beforeEquals + 1)));
  for (std::size_t k = at; k < pairs.size() && isDigitsAndPoints(trimmed(pairs[k].text)); ++k) {
    value += ',';
    value += trimmed(pairs[k].text);
  }
  if (numberMeant(value).empty()) return;
  hint.key = keyName(hint.key, trimmed(before.substr(0, beforeEquals)));
  hint.message = valueHint(value);
}

}  // namespace

SyntaxHint syntaxHint(std::string_view text, int line, int column, std::string_view description) {
  SyntaxHint hint{{}, std::string(description)};
  const std::vector<std::string_view> lines = linesOf(text);
  if (line < 1 || static_cast<std::size_t>(line) > lines.size()) return hint;
  const std::size_t index = static_cast<std::size_t>(line) - 1;
  std::string section;
  for (std::size_t k = 0; k < index; ++k)
    if (const std::string_view code = codeOf(lines[k]); isHeader(code)) section = headerName(code);

  const std::string_view code = codeOf(lines[index]);
  if (isHeader(code)) return hint;
  const std::size_t equals = findOutsideQuotes(code, '=');
  if (equals == std::string_view::npos) {
    if (const std::optional<std::size_t> start = openValueLine(lines, index)) {
      const std::string_view keyLine = codeOf(lines[*start]);
      hint.key = keyName(section, trimmed(keyLine.substr(0, findOutsideQuotes(keyLine, '='))));
      return hint;
    }
    // "volume_m3 0.2": a key and a value without the = between them.
    const std::size_t space = code.find_first_of(kSpace);
    if (space == std::string_view::npos) return hint;
    const std::string_view key = code.substr(0, space);
    hint.key = keyName(section, key);
    hint.message = "a key and its value are written KEY = VALUE; write " + std::string(key) + " = " +
                   std::string(trimmed(code.substr(space)));
    return hint;
  }
  hint.key = keyName(section, trimmed(code.substr(0, equals)));
  if (description.find("redefine") != std::string_view::npos) {
    hint.message = "is given twice; keep one of its lines";
    return hint;
  }
  // The value's slips, when the parser stopped in the value.
  const std::size_t equalsColumn = findOutsideQuotes(lines[index], '=') + 1;
  if (trimmed(code.substr(equals + 1)).starts_with('{')) {
    const std::size_t brace = lines[index].find('{', equalsColumn);
    if (static_cast<std::size_t>(column) > brace + 1)
      hintInInlineTable(lines[index], brace, static_cast<std::size_t>(column) - 1, hint);
    return hint;
  }
  if (static_cast<std::size_t>(column) > equalsColumn) {
    const std::string better = valueHint(trimmed(code.substr(equals + 1)));
    if (!better.empty()) hint.message = better;
  }
  return hint;
}

}  // namespace h2station

// Bounds on the shape of a TOML text, checked before the text reaches the TOML parser: the parser and
// the tables it builds recurse once for every part of a dotted key or table header and for every
// array or inline table within another, so a hostile text of a few hundred kilobytes could otherwise
// exhaust the stack. A station needs far less: keys of three parts, values nested two deep.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace h2station {

inline constexpr int kMostKeyParts = 16;     // of a dotted key or a table header
inline constexpr int kMostValueNesting = 4;  // arrays and inline tables, one within another

struct TomlShapeProblem {
  int line = 0;    // from 1
  int column = 0;  // from 1, in characters
  std::string message;
};

// The first place where `text` passes a bound. Strings and comments are skipped as TOML reads them,
// so dots and brackets in them count for nothing. Text that is not TOML passes unless it passes a
// bound; the parser reports what else is wrong with it.
std::optional<TomlShapeProblem> checkTomlShape(std::string_view text);

}  // namespace h2station

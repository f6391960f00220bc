// What a syntax error of a station file means to its writer: the key of the line it is on and, for the
// slips people make (a decimal comma, a unit after the number, a word without quotes, a missing =),
// what to write instead. The TOML parser finds the error; this only words it.
#pragma once

#include <string>
#include <string_view>

namespace h2station {

struct SyntaxHint {
  std::string key;      // the full key of the line ("banks.hp.volume_m3"); empty when the line has none
  std::string message;  // e.g. "0,2 is not a number; write 0.2"
};

// The number meant by a text that TOML reads as no number: "0,2" gives "0.2", "1,000.5" "1000.5", ".25"
// "0.25", "3." "3.0" and "0.2 m3" "0.2". Empty when the text means none.
std::string numberMeant(std::string_view text);

// The hint for the parser's error `description` at `line` (from 1) and `column` (from 1) of the
// station file's `text`. Without a known slip the message is the parser's description.
SyntaxHint syntaxHint(std::string_view text, int line, int column, std::string_view description);

}  // namespace h2station

// One record of a CSV file as RFC 4180 writes it: fields separated by commas; a field in double quotes
// may hold commas, and a doubled quote ("") stands for one quote. Spreadsheets export every field quoted.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace h2station {

// The fields of `line` (one line, its line end removed), each with the spaces and tabs around it
// removed and its quotes undone. Nothing, with the reason in `problem`, for a quoted field that is not
// closed on the line or is followed by anything but a comma.
std::optional<std::vector<std::string>> csvFields(std::string_view line, std::string& problem);

// `line` with every quoted field unquoted and the fields joined by single commas, for the readers that
// take a line of numbers separated by commas; the line itself when it holds no quote.
std::optional<std::string> unquotedCsvLine(std::string_view line, std::string& problem);

}  // namespace h2station

#include "physics/property_tables.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "base/input_file.h"
#include "base/number_text.h"
#include "base/text_input.h"

namespace h2station {
namespace {

// Parses `count` decimal numbers separated by a comma and optional white space: white space before
// each number is skipped, the comma must follow the number directly. Returns how many numbers were
// read.
template <std::size_t N>
int parseRow(std::string_view text, std::array<double, N>& values) {
  for (std::size_t k = 0; k < N; ++k) {
    if (k > 0) {
      if (!text.starts_with(',')) return static_cast<int>(k);
      text.remove_prefix(1);
    }
    const std::optional<NumberRead> number = readNumber(text);
    if (!number) return static_cast<int>(k);
    values[k] = number->value;
    text.remove_prefix(number->length);
  }
  return static_cast<int>(N);
}

// Reads the rows of a table file; returns the one-line message of a file that cannot be read, holds a
// value that is not a finite number or a row whose axis value (column 0) is not above the one before.
template <typename Row>
std::optional<std::string> readRows(const std::string& fileName, std::vector<Row>& rows) {
  InputProblem unreadable;
  const std::optional<std::string> text = readInputFile(fileName, kTableFileInput, unreadable);
  if (!text) return inputProblemLine(fileName, unreadable);
  rows.clear();
  std::string problem;
  long line = 0;
  bool lineStarts = true;
  const ReadEnd end = forEachLinePiece(std::string_view(*text), [&](const char* piece) {
    if (lineStarts) ++line;
    lineStarts = std::string_view(piece).ends_with('\n');
    Row row{};
    if (!problem.empty() || parseRow(piece, row) != static_cast<int>(row.size())) return;
    const auto place = [&] {
      return shownPath(fileName) + " line " + std::to_string(line) + " (table row " +
             std::to_string(rows.size()) + ")";
    };
    for (const double value : row) {
      if (!std::isfinite(value)) {
        problem = place() + " holds a value that is not a finite number.";
        return;
      }
    }
    // The lookups find a row by its place, so the rows must go up the axis as the file lists them.
    if (!rows.empty() && !(row[0] > rows.back()[0])) {
      problem = place() + " starts with " + numberInMessage(row[0]) + ", not above the " +
                numberInMessage(rows.back()[0]) + " of the row before; the rows must go up the axis.";
      return;
    }
    rows.push_back(row);
  });
  if (!problem.empty()) return problem;
  if (end != ReadEnd::complete) return unreadableFileMessage(fileName, end);
  return std::nullopt;
}

std::optional<std::string> checkRows(const std::string& fileName, std::size_t found, int needed) {
  if (found >= static_cast<std::size_t>(needed)) return std::nullopt;
  return shownPath(fileName) + " holds " + std::to_string(found) + " table rows; the lookups need " +
         std::to_string(needed) + ".";
}

}  // namespace

std::optional<std::string> readTableFile(const std::string& fileName, std::vector<TableRow>& rows) {
  return readRows(fileName, rows);
}

std::optional<std::string> loadPropertyTables(const std::string& tableDirectory, PropertyTables& tables) {
  const std::string dName = tableDirectory + kPropertyTableFiles[0];
  const std::string tName = tableDirectory + kPropertyTableFiles[1];
  const std::string eName = tableDirectory + kPropertyTableFiles[2];
  const std::string pName = tableDirectory + kPropertyTableFiles[3];
  if (auto problem = readTableFile(dName, tables.Darray)) return problem;
  InputProblem unreadable;  // no lookup reads it, but a run needs it
  if (!readInputFile(tName, kTableFileInput, unreadable)) return inputProblemLine(tName, unreadable);
  if (auto problem = readTableFile(eName, tables.Earray)) return problem;
  if (auto problem = readTableFile(pName, tables.Parray)) return problem;
  if (auto problem = checkRows(dName, tables.Darray.size(), kPressureRowsNeeded)) return problem;
  if (auto problem = checkRows(eName, tables.Earray.size(), kPressureRowsNeeded)) return problem;
  return checkRows(pName, tables.Parray.size(), kDensityRowsNeeded);
}

std::optional<std::string> loadHydrogenProperties(const std::string& tableDirectory,
                                                  HydrogenProperties& properties) {
  if (auto problem = loadPropertyTables(tableDirectory, properties.tables)) return problem;
  loadBuiltinTables(properties.builtin);
  return std::nullopt;
}

void loadBuiltinTables(BuiltinPropertyTables& builtin) {
  const auto fill = [](std::array<TableRow, kBuiltinRows>& table,
                       const std::array<double, kBuiltinTableValues>& values) {
    for (int r = 0; r < kBuiltinRows; ++r)
      for (int c = 0; c < kTableColumns; ++c) table[r][c] = values[r * kTableColumns + c];
  };
  fill(builtin.viscosityTable, kViscosityTableValues);
  fill(builtin.heatCapacityTable, kHeatCapacityTableValues);
  fill(builtin.conductivityTable, kConductivityTableValues);
  fill(builtin.expansionTable, kExpansionTableValues);
}

}  // namespace h2station

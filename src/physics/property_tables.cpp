#include "physics/property_tables.h"

#include <cstdio>
#include <cstdlib>

#include "base/text_input.h"

namespace h2station {
namespace {

// Parses `count` decimal numbers separated by a comma and optional white space, as the conversions
// "%lf, %lf, ..." do: white space before each number is skipped, the comma must follow the number
// directly. Returns how many numbers were read.
template <std::size_t N>
int parseRow(const char* text, std::array<double, N>& values) {
  const char* p = text;
  for (std::size_t k = 0; k < N; ++k) {
    if (k > 0) {
      if (*p != ',') return static_cast<int>(k);
      ++p;
    }
    char* end = nullptr;
    const double value = std::strtod(p, &end);
    if (end == p) return static_cast<int>(k);
    values[k] = value;
    p = end;
  }
  return static_cast<int>(N);
}

template <typename Row>
bool readRows(const std::string& fileName, std::vector<Row>& rows) {
  const FileHandle file = openFile(fileName, "r");
  if (!file) return false;
  rows.clear();
  forEachLinePiece(file.get(), [&rows](const char* piece) {
    Row row{};
    if (parseRow(piece, row) == static_cast<int>(row.size())) rows.push_back(row);
  });
  return true;
}

std::optional<std::string> checkRows(const std::string& fileName, std::size_t found, int needed) {
  if (found >= static_cast<std::size_t>(needed)) return std::nullopt;
  return fileName + " holds " + std::to_string(found) + " table rows; the lookups need " +
         std::to_string(needed) + ".";
}

}  // namespace

bool readTableFile(const std::string& fileName, std::vector<TableRow>& rows) {
  return readRows(fileName, rows);
}

std::optional<std::string> loadPropertyTables(const std::string& tableDirectory, PropertyTables& tables) {
  const std::string dName = tableDirectory + "Darray.csv";
  const std::string tName = tableDirectory + "Tarray.csv";
  const std::string eName = tableDirectory + "Earray.csv";
  const std::string pName = tableDirectory + "Parray.csv";
  if (!readTableFile(dName, tables.Darray)) return missingFileMessage(dName);
  if (!openFile(tName, "r")) return missingFileMessage(tName);  // no lookup reads it, but a run needs it
  if (!readTableFile(eName, tables.Earray)) return missingFileMessage(eName);
  if (!readTableFile(pName, tables.Parray)) return missingFileMessage(pName);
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

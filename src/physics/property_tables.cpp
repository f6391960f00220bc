#include "physics/property_tables.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "setup/text_input.h"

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
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(fileName.c_str(), "r"), &std::fclose);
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
bool readTableFile(const std::string& fileName, std::vector<TarrayRow>& rows) {
  return readRows(fileName, rows);
}

std::optional<std::string> loadPropertyTables(const std::string& tableDirectory, PropertyTables& tables) {
  const auto missing = [](const std::string& name) {
    return name + " The file can not be found. Please check the file location and name.";
  };
  const std::string dName = tableDirectory + "Darray.csv";
  const std::string tName = tableDirectory + "Tarray.csv";
  const std::string eName = tableDirectory + "Earray.csv";
  const std::string pName = tableDirectory + "Parray.csv";
  if (!readTableFile(dName, tables.Darray)) return missing(dName);
  if (!readTableFile(tName, tables.Tarray)) return missing(tName);
  if (!readTableFile(eName, tables.Earray)) return missing(eName);
  if (!readTableFile(pName, tables.Parray)) return missing(pName);
  if (auto problem = checkRows(dName, tables.Darray.size(), kPressureRowsNeeded)) return problem;
  if (auto problem = checkRows(eName, tables.Earray.size(), kPressureRowsNeeded)) return problem;
  return checkRows(pName, tables.Parray.size(), kDensityRowsNeeded);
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

// Hydrogen property tables: the four CSV tables read at start-up and the four compiled-in tables.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "physics/builtin_property_data.h"

namespace h2station {

using TableRow = std::array<double, kTableColumns>;  // columns 0..22 of the temperature axis

// The CSV tables, rows in the order in which they parsed.
struct PropertyTables {
  std::vector<TableRow> Darray;  // density, kg/m³, over pressure rows
  std::vector<TableRow> Earray;  // specific internal energy, J/kg, over pressure rows
  std::vector<TableRow> Parray;  // pressure, Pa, over density rows
};

// The compiled-in tables: row r stands for r MPa.
struct BuiltinPropertyTables {
  std::array<TableRow, kBuiltinRows> viscosityTable{};     // Pa·s
  std::array<TableRow, kBuiltinRows> heatCapacityTable{};  // J/(kg·K)
  std::array<TableRow, kBuiltinRows> conductivityTable{};  // W/(m·K)
  std::array<TableRow, kBuiltinRows> expansionTable{};     // 1/K
};

// Everything the lookups read; read-only once the day starts.
struct HydrogenProperties {
  PropertyTables tables;
  BuiltinPropertyTables builtin;
};

// Reads one CSV table file into rows of `Columns` values. Lines that do not give the full count of
// numbers (headers, blank or short lines) are skipped; numbers past the count are ignored. Returns
// false when the file cannot be opened.
bool readTableFile(const std::string& fileName, std::vector<TableRow>& rows);

// Loads "Darray.csv", "Tarray.csv", "Earray.csv" and "Parray.csv" from `tableDirectory` (a prefix put
// directly before each file name). Returns the one-line message of the first problem: a file that
// cannot be opened, or a table with fewer rows than the lookups read.
std::optional<std::string> loadPropertyTables(const std::string& tableDirectory, PropertyTables& tables);

// Copies the compiled-in values into the four grids.
void loadBuiltinTables(BuiltinPropertyTables& builtin);

// Loads the CSV tables (as loadPropertyTables) and the compiled-in tables.
std::optional<std::string> loadHydrogenProperties(const std::string& tableDirectory,
                                                  HydrogenProperties& properties);

}  // namespace h2station

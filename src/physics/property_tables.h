// Hydrogen property tables: the four CSV tables read at start-up and the four compiled-in tables.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/input_file.h"
#include "physics/builtin_property_data.h"

namespace h2station {

using TableRow = std::array<double, kTableColumns>;  // columns 0..22 of the temperature axis

inline constexpr InputLimit kTableFileInput{"a property table", 64 * kMebibyte};

// The names of the four CSV table files, after the table directory.
inline constexpr const char* kPropertyTableFiles[] = {"Darray.csv", "Tarray.csv", "Earray.csv", "Parray.csv"};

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
// numbers (headers, blank or short lines) are skipped; numbers past the count are ignored. Returns the
// one-line message of a file that cannot be read (see readInputFile), of a row with a value that is not
// a finite number, or of a row whose first value (the table's axis) is not above the row before.
std::optional<std::string> readTableFile(const std::string& fileName, std::vector<TableRow>& rows);

// Loads "Darray.csv", "Tarray.csv", "Earray.csv" and "Parray.csv" from `tableDirectory` (a prefix put
// directly before each file name). Returns the one-line message of the first problem: a file that
// cannot be read, a value that is not a finite number, or a table with fewer rows than the lookups
// read.
std::optional<std::string> loadPropertyTables(const std::string& tableDirectory, PropertyTables& tables);

// Copies the compiled-in values into the four grids.
void loadBuiltinTables(BuiltinPropertyTables& builtin);

// Loads the CSV tables (as loadPropertyTables) and the compiled-in tables.
std::optional<std::string> loadHydrogenProperties(const std::string& tableDirectory,
                                                  HydrogenProperties& properties);

}  // namespace h2station

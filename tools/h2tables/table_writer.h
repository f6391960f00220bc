// Text of the generated property tables and writing them to files.
//
// CSV tables (header line of column titles, then one line per row, values separated by ", "):
//   Darray.csv  rows 0..1000, pressure r × 0.1 MPa: density, kg/m³
//   Earray.csv  rows 0..1000, pressure r × 0.1 MPa: specific internal energy, J/kg
//   Parray.csv  rows 0..650, density r × 0.1 kg/m³: pressure, Pa
//   Tarray.csv  rows 0..100, pressure r MPa: compressibility factor Z (25 values a line)
// Column 0 of Darray, Earray and Parray holds the row's axis value, columns 1..22 the grid temperatures.
#pragma once

#include <optional>
#include <string>

#include "physics/table_grid.h"

namespace h2tables {

inline constexpr int kPressureRows = h2station::kPressureRowsNeeded;  // Darray, Earray: 0..100 MPa in 0.1 MPa
inline constexpr int kDensityRows = h2station::kDensityRowsNeeded;    // Parray: 0..65 kg/m³ in 0.1 kg/m³
inline constexpr int kCompressibilityRows = 101;                      // Tarray: 0..100 MPa in 1 MPa steps

// Temperatures (K) of the two extra Tarray columns 23 and 24: the pre-cooled dispensing temperature
// (−40 °C) and the 15 °C reference temperature at which tank densities are usually quoted.
inline constexpr double kPrecooledTemperature = 233.15;  // K
inline constexpr double kReferenceTemperature = 288.15;  // K

// Contents of Darray.csv, Earray.csv, Parray.csv and Tarray.csv.
std::string densityTableCsv();
std::string internalEnergyTableCsv();
std::string pressureTableCsv();
std::string compressibilityTableCsv();

// The C++ source that defines the four compiled-in arrays declared in physics/builtin_property_data.h.
std::string builtinPropertySource();

// Path of `fileName` inside `directory` (empty: the current directory; a trailing '/' is allowed).
std::string joinPath(const std::string& directory, const std::string& fileName);

// Writes the four CSV files into `directory` and, when given, the compiled-in table source to
// `sourceFile`. Returns a one-line message naming the first file that could not be written.
std::optional<std::string> writeTables(const std::string& directory,
                                       const std::optional<std::string>& sourceFile);

}  // namespace h2tables

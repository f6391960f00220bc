// The four compiled-in property tables (viscosity, isobaric heat capacity, thermal conductivity,
// isobaric expansion) on the grid of 0..100 MPa in 1 MPa rows × the shared temperature axis.
//
// Each value is the correlation (equation of state or transport correlation) multiplied by a
// calibration factor C(P, T): C is the ratio published entry / correlation at the 24 published
// points (0, 10, 50, 100 MPa × 200, 250, 300, 350, 400, 500 K), interpolated bilinearly between them.
// The products are rounded to the table's significant digits, so the published entries stand in the
// tables exactly as printed and the tables stay smooth between them.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "physics/table_grid.h"

namespace h2tables {

using h2station::kBuiltinRows;
using h2station::kTableColumns;
inline constexpr int kPublishedRowCount = 4;
inline constexpr int kPublishedColumnCount = 6;

constexpr std::array<double, kPublishedRowCount> kPublishedPressuresMpa = {0.0, 10.0, 50.0, 100.0};  // MPa
constexpr std::array<double, kPublishedColumnCount> kPublishedTemperatures = {200.0, 250.0, 300.0,
                                                                              350.0, 400.0, 500.0};  // K

using PublishedEntries = std::array<std::array<double, kPublishedColumnCount>, kPublishedRowCount>;

// One compiled-in table: how it is named in the simulator, where its values come from and how
// precisely they are kept.
struct BuiltinTableDefinition {
  std::string arrayName;       // name of the array in the generated source
  std::string description;     // quantity and unit, for the generated comment
  int significantDigits;       // the values are rounded to this many significant digits
  PublishedEntries published;  // rows kPublishedPressuresMpa × columns kPublishedTemperatures
  double (*correlation)(double pressure, double temperature);  // Pa, K → value in the table's unit
};

// Temperature (K) of grid column c = 1..22: 190 + 10c K for c ≤ 21, 500 K for c = 22.
double gridTemperature(int column);

// The four tables in the simulator's order: viscosity, heat capacity, conductivity, expansion.
const std::array<BuiltinTableDefinition, 4>& builtinTableDefinitions();

// The calibration factor C at pressure (MPa) and temperature (K), bilinear over the published points.
double calibrationFactor(const BuiltinTableDefinition& table, double pressureMpa, double temperature);

// Nearest double to `value` written with `digits` significant decimal digits.
double roundToSignificantDigits(double value, int digits);

// The table's 101 × 23 values in row-major order (column 0 = 0.0), calibrated and rounded.
std::vector<double> builtinTableValues(const BuiltinTableDefinition& table);

}  // namespace h2tables

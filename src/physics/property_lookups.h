// Property lookups: bilinear interpolation on the table grids, constant time and allocation-free.
// Rows are clamped at the top of a table (and at row 0 below it) and the value is extrapolated
// linearly from the nearest pair of rows; temperatures outside 200..500 K extrapolate likewise.
#pragma once

#include "physics/property_tables.h"

namespace h2station {

struct TemperatureColumn {
  int column;              // c: the grid column at or below the temperature
  double baseTemperature;  // Tb, K
  double spacing;          // Δ, K: 10 below column 21, 100 from 400 K to 500 K
};

inline TemperatureColumn temperatureColumn(double temperature) {
  const double d = temperature - 200.0;
  TemperatureColumn result{};
  if (!(d >= 10.0)) {  // also a NaN temperature, which then reads a defined column
    result.column = 1;
    result.baseTemperature = 200.0;
  } else if (d > 200.0) {
    result.column = 21;
    result.baseTemperature = 400.0;
  } else {
    result.column = 1 + static_cast<int>(d * 0.1);
    result.baseTemperature = 190.0 + 10.0 * result.column;
  }
  result.spacing = result.column < 21 ? 10.0 : 100.0;
  return result;
}

// Where a temperature lies on the temperature axis: its column and the share of the next column.
struct TemperaturePlace {
  int column;     // c
  double weight;  // (T − Tb) / Δ
};

inline TemperaturePlace temperaturePlace(double temperature) {
  const TemperatureColumn tc = temperatureColumn(temperature);
  return {tc.column, (temperature - tc.baseTemperature) / tc.spacing};
}

// Where a row coordinate x lies on a table of rows 0..topRow + 1: clamped to 0..topRow, with f = x − r.
// Rows below 0 (and a NaN coordinate) use rows 0 and 1, mirroring the clamp at the top.
struct RowPlace {
  int row;          // r
  double fraction;  // f
};

inline RowPlace rowPlace(int topRow, double x) {
  const int r = x > topRow ? topRow : (x >= 0.0 ? static_cast<int>(x) : 0);
  return {r, x - r};
}

namespace detail {

// Interpolates table rows at a row place and a temperature place: along the temperature in the two
// rows, then between them.
template <typename Rows>
inline double interpolateAt(const Rows& rows, RowPlace row, TemperaturePlace temperature) {
  const auto& lower = rows[row.row];
  const auto& upper = rows[row.row + 1];
  const int c = temperature.column;
  const double w = temperature.weight;
  const double a = lower[c] + (lower[c + 1] - lower[c]) * w;
  const double b = upper[c] + (upper[c + 1] - upper[c]) * w;
  return a + (b - a) * row.fraction;
}

}  // namespace detail

// Density, kg/m³, from `Darray` at pressure (Pa) and temperature (K); at a temperature placed once for
// several lookups, or at a temperature.
inline double densityAt(const PropertyTables& t, double pressure, TemperaturePlace temperature) {
  return detail::interpolateAt(t.Darray, rowPlace(999, pressure * 1e-5), temperature);
}
inline double densityAt(const PropertyTables& t, double pressure, double temperature) {
  return densityAt(t, pressure, temperaturePlace(temperature));
}

// Specific internal energy, J/kg, from `Earray`; at a temperature placed once for several lookups, or
// at a temperature.
inline double internalEnergyAt(const PropertyTables& t, double pressure, TemperaturePlace temperature) {
  return detail::interpolateAt(t.Earray, rowPlace(999, pressure * 1e-5), temperature);
}
inline double internalEnergyAt(const PropertyTables& t, double pressure, double temperature) {
  return internalEnergyAt(t, pressure, temperaturePlace(temperature));
}

// Where a density (kg/m³) lies on the rows of `Parray`: placed once for lookups at several temperatures.
inline RowPlace densityRow(double density) {
  return rowPlace(649, density * 10.0);
}

// Pressure, Pa, from `Parray` at density (kg/m³), or its row, and temperature.
inline double pressureAt(const PropertyTables& t, RowPlace densityRow, TemperaturePlace temperature) {
  return detail::interpolateAt(t.Parray, densityRow, temperature);
}
inline double pressureAt(const PropertyTables& t, double density, TemperaturePlace temperature) {
  return pressureAt(t, densityRow(density), temperature);
}
inline double pressureAt(const PropertyTables& t, double density, double temperature) {
  return pressureAt(t, density, temperaturePlace(temperature));
}

// Specific enthalpy, J/kg: pressure / density + internal energy.
inline double enthalpyAt(const PropertyTables& t, double pressure, double temperature) {
  return pressure / densityAt(t, pressure, temperature) + internalEnergyAt(t, pressure, temperature);
}

// The same, with the pressure and the temperature placed once for both tables (which share their rows).
inline double enthalpyAt(const PropertyTables& t, double pressure, TemperaturePlace temperature) {
  const RowPlace row = rowPlace(999, pressure * 1e-5);
  return pressure / detail::interpolateAt(t.Darray, row, temperature) +
         detail::interpolateAt(t.Earray, row, temperature);
}

// The compiled-in tables share one grid: a pressure (Pa) and temperature (K) placed once serve each.
struct BuiltinPlace {
  RowPlace row;
  TemperaturePlace temperature;
};

inline BuiltinPlace builtinPlace(double pressure, double temperature) {
  return {rowPlace(99, pressure * 1e-6), temperaturePlace(temperature)};
}

inline double viscosityAt(const BuiltinPropertyTables& b, BuiltinPlace place) {
  return detail::interpolateAt(b.viscosityTable, place.row, place.temperature);
}
inline double heatCapacityAt(const BuiltinPropertyTables& b, BuiltinPlace place) {
  return detail::interpolateAt(b.heatCapacityTable, place.row, place.temperature);
}
inline double conductivityAt(const BuiltinPropertyTables& b, BuiltinPlace place) {
  return detail::interpolateAt(b.conductivityTable, place.row, place.temperature);
}
inline double expansionAt(const BuiltinPropertyTables& b, BuiltinPlace place) {
  return detail::interpolateAt(b.expansionTable, place.row, place.temperature);
}

inline double viscosityAt(const BuiltinPropertyTables& b, double pressure, double temperature) {
  return viscosityAt(b, builtinPlace(pressure, temperature));
}
inline double heatCapacityAt(const BuiltinPropertyTables& b, double pressure, double temperature) {
  return heatCapacityAt(b, builtinPlace(pressure, temperature));
}
inline double conductivityAt(const BuiltinPropertyTables& b, double pressure, double temperature) {
  return conductivityAt(b, builtinPlace(pressure, temperature));
}
inline double expansionAt(const BuiltinPropertyTables& b, double pressure, double temperature) {
  return expansionAt(b, builtinPlace(pressure, temperature));
}

}  // namespace h2station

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

namespace detail {

// Interpolates table rows at row coordinate x (clamped to 0..topRow with f = x − r) and temperature.
template <typename Rows>
inline double interpolate(const Rows& rows, int topRow, double x, double temperature) {
  const TemperatureColumn tc = temperatureColumn(temperature);
  // Rows below 0 (and a NaN coordinate) use rows 0 and 1, mirroring the clamp at the top.
  const int r = x > topRow ? topRow : (x >= 0.0 ? static_cast<int>(x) : 0);
  const double f = x - r;
  const double w = (temperature - tc.baseTemperature) / tc.spacing;
  const auto& lower = rows[r];
  const auto& upper = rows[r + 1];
  const int c = tc.column;
  const double a = lower[c] + (lower[c + 1] - lower[c]) * w;
  const double b = upper[c] + (upper[c + 1] - upper[c]) * w;
  return a + (b - a) * f;
}

}  // namespace detail

// Density, kg/m³, from `Darray` at pressure (Pa) and temperature (K).
inline double densityAt(const PropertyTables& t, double pressure, double temperature) {
  return detail::interpolate(t.Darray, 999, pressure * 1e-5, temperature);
}

// Specific internal energy, J/kg, from `Earray`.
inline double internalEnergyAt(const PropertyTables& t, double pressure, double temperature) {
  return detail::interpolate(t.Earray, 999, pressure * 1e-5, temperature);
}

// Specific enthalpy, J/kg: pressure / density + internal energy.
inline double enthalpyAt(const PropertyTables& t, double pressure, double temperature) {
  return pressure / densityAt(t, pressure, temperature) + internalEnergyAt(t, pressure, temperature);
}

// Pressure, Pa, from `Parray` at density (kg/m³) and temperature (K).
inline double pressureAt(const PropertyTables& t, double density, double temperature) {
  return detail::interpolate(t.Parray, 649, density * 10.0, temperature);
}

inline double viscosityAt(const BuiltinPropertyTables& b, double pressure, double temperature) {
  return detail::interpolate(b.viscosityTable, 99, pressure * 1e-6, temperature);
}

inline double heatCapacityAt(const BuiltinPropertyTables& b, double pressure, double temperature) {
  return detail::interpolate(b.heatCapacityTable, 99, pressure * 1e-6, temperature);
}

inline double conductivityAt(const BuiltinPropertyTables& b, double pressure, double temperature) {
  return detail::interpolate(b.conductivityTable, 99, pressure * 1e-6, temperature);
}

inline double expansionAt(const BuiltinPropertyTables& b, double pressure, double temperature) {
  return detail::interpolate(b.expansionTable, 99, pressure * 1e-6, temperature);
}

}  // namespace h2station

// The grids of the hydrogen property tables, shared by the simulator and the table generator.
#pragma once

namespace h2station {

inline constexpr int kTableColumns = 23;          // column 0 (unused) and the 22 grid temperatures
inline constexpr int kBuiltinRows = 101;          // compiled-in tables: 0..100 MPa in 1 MPa rows
inline constexpr int kPressureRowsNeeded = 1001;  // Darray, Earray: 0..100 MPa in 0.1 MPa steps
inline constexpr int kDensityRowsNeeded = 651;    // Parray: 0..65 kg/m³ in 0.1 kg/m³ steps
// The temperatures the grid columns span, K; a lookup beyond them extrapolates from the nearest pair.
inline constexpr double kLowestTableTemperature = 200.0;
inline constexpr double kHighestTableTemperature = 500.0;

}  // namespace h2station

// Unit conversions shared by the inputs, the simulation and the outputs.
#pragma once

namespace h2station {

inline constexpr double kSecondsPerMinute = 60.0;
inline constexpr double kSecondsPerHour = 3600.0;
inline constexpr double kSecondsPerDay = 86400.0;
inline constexpr int kHoursPerDay = 24;
inline constexpr double kCelsiusOffset = 273.15;  // K at 0 °C
inline constexpr double kPascalPerMegapascal = 1e6;
inline constexpr double kGramsPerKilogram = 1000.0;
inline constexpr double kWattsPerKilowatt = 1000.0;
inline constexpr double kJoulesPerKilowattHour = 3.6e6;

}  // namespace h2station

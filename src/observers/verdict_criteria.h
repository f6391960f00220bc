// The criteria of the verdict and a value for each: what the summary keeps of the thresholds a run was
// judged by (observers/verdict.h holds the judge).
#pragma once

#include <array>
#include <optional>

namespace h2station {

// The criteria of the verdict, in the order it gives its reasons.
enum class Criterion {
  vehiclesToTarget,    // % of the vehicles that reached their target, at least the threshold
  turnedAway,          // vehicles that balked or left the queue, at most (no station key: Python's)
  fillTime,            // s, the 95th percentile of the fills that got gas, at most
  waitTime,            // s, the 95th percentile of the waits for a dispenser, at most
  storageHeld,         // kg a day the storage fell (storageFall), at most its tolerance
  gasTemperatureHigh,  // °C, the highest gas temperature of any fill, at most
  gasTemperatureLow,   // °C, the lowest gas temperature of any fill, at least
  vehiclePressure,     // MPa, the highest pressure of any fill, at most (verdict.max_vehicle_pressure_mpa)
  vehiclePressureOfClass,  // % of its tank class's nominal working pressure, the highest of any fill, at most
};
inline constexpr int kCriterionCount = 9;

// A value for each criterion, by its index: the day's figures, or the thresholds. None: the day has no
// such figure (no fill, no queue), or the criterion is not judged.
using CriterionValues = std::array<std::optional<double>, kCriterionCount>;

}  // namespace h2station

/*
 * Chooses the ramp rate and end pressure for a fill from the ambient temperature, and later
 * decides after a vehicle step whether that fill must end. The setting comes from the station
 * parameters or from interpolated table rows, and its end pressure is the one fillLimitReached
 * compares with the vehicle's pressure. The functions keep no state of their own.
 */
#include "dispensing/fill_protocol.h"

#include <limits>

#include "parameters/parameter_table.h"

namespace h2station {
namespace {

constexpr double kNoEndPressure = std::numeric_limits<double>::infinity();

// The value `now` would reach after one more step at the rise of the last one.
double nextAt(double now, double before) {
  // A falling value counts as steady. Gas at 356 K after 353 K is expected at 359 K, past the
  // 358.15 K limit.
  return now + (now > before ? now - before : 0.0);
}

}  // namespace

std::optional<FillProtocolSetting> fillProtocolSetting(const StationParameters& parameters,
                                                       std::span<const FillProtocolRow> table,
                                                       double ambientTemperature) {
  if (parameters.fillProtocol != kTableProtocol)
    return FillProtocolSetting{parameters.pressureRampRate, kNoEndPressure};
  // The negated comparisons also turn away NaN, and the upper bound guarantees that the search
  // below stops inside the table.
  if (table.empty() || !(ambientTemperature >= table.front().ambientTemperature) ||
      !(ambientTemperature <= table.back().ambientTemperature))
    return std::nullopt;
  std::size_t upper = 0;
  while (table[upper].ambientTemperature < ambientTemperature) ++upper;
  const FillProtocolRow& high = table[upper];
  // An exact match needs no lower row, and the first row has none.
  if (upper == 0 || high.ambientTemperature == ambientTemperature)
    return FillProtocolSetting{high.rampRate, high.endPressure};
  const FillProtocolRow& low = table[upper - 1];
  const double share =
      (ambientTemperature - low.ambientTemperature) / (high.ambientTemperature - low.ambientTemperature);
  return FillProtocolSetting{low.rampRate + (high.rampRate - low.rampRate) * share,
                             low.endPressure + (high.endPressure - low.endPressure) * share};
}

double tankPressureLimit(double fullTankDensity) {
  return kPressureLimitShare * nominalWorkingPressureOfCode(tankClassCodeOfDensity(fullTankDensity));
}

std::optional<FillEndReason> fillLimitReached(const StationParameters& parameters,
                                              const DispenserState& dispenser, const VehicleTank& vehicle) {
  if (vehicle.pressure >= dispenser.endPressure) return FillEndReason::endPressure;
  if (parameters.stopAtLimits == 0) return std::nullopt;
  if (nextAt(vehicle.temperature, vehicle.previousTemperature) >= kGasTemperatureLimit)
    return FillEndReason::temperatureLimit;
  const double pressureLimit = tankPressureLimit(parameters.fullTankDensity);
  // A limit of 0 means no tank class, which would otherwise end every fill at once.
  if (pressureLimit > 0.0 && nextAt(vehicle.pressure, vehicle.previousPressure) >= pressureLimit)
    return FillEndReason::pressureLimit;
  return std::nullopt;
}

}  // namespace h2station

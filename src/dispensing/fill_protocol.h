// The fill protocol: the ramp rate and end pressure a fill takes at the ambient temperature, and the
// limits at which a fill ends. Connection takes the protocol's setting; the fill's end checks its
// limits after each vehicle step.
#pragma once

#include <optional>
#include <span>

#include "parameters/station_parameters.h"
#include "physics/filled_tank.h"
#include "station/day_state.h"
#include "station/dispenser_records.h"

namespace h2station {

inline constexpr double kGasTemperatureLimit = 273.15 + 85.0;       // K
inline constexpr double kGasLowerTemperatureLimit = 273.15 - 40.0;  // K, a vehicle tank's lower limit
inline constexpr double kPressureLimitShare = 1.25;  // of the tank class's nominal working pressure
inline constexpr int kTableProtocol = 1;             // fill.protocol = "table"

// What a fill takes from its protocol.
struct FillProtocolSetting {
  double rampRate;     // Pa/s of the hose set point
  double endPressure;  // Pa at which the fill ends; infinite for the fixed ramp
};

// The setting of a fill at `ambientTemperature`: the fixed ramp of fill.ramp_rate_mpa_per_min without an
// end pressure, or (fill.protocol = "table") the table's rows interpolated linearly in the ambient
// temperature; none outside the table's range, where the dispenser does not fill.
std::optional<FillProtocolSetting> fillProtocolSetting(const StationParameters& parameters,
                                                       std::span<const FillProtocolRow> table,
                                                       double ambientTemperature);

// The pressure limit of the tank class whose full-tank density is `fullTankDensity`: 125 % of its
// nominal working pressure, Pa; 0 for a density of no class.
double tankPressureLimit(double fullTankDensity);

// Why a fill that goes on filling must end after this step: its protocol's end pressure reached, or
// (fill.stop_at_limits) its gas at 85 °C or its pressure at the tank class's limit, or one step's rise
// short of either, so that the fill never passes a limit while its rise does not grow. None: it goes on.
std::optional<FillEndReason> fillLimitReached(const StationParameters& parameters,
                                              const DispenserState& dispenser, const VehicleTank& vehicle);

}  // namespace h2station

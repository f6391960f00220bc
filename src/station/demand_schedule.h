// The day's vehicle schedule: vehicles per hour, their arrival masses and nominal fill times.
#pragma once

#include <array>
#include <vector>

#include "base/units.h"

namespace h2station {

// Vehicles an hour at one dispenser at most: one arrival a one-second step. A demand that needs more
// is refused as the day is set up.
inline constexpr int kMostVehiclesPerHour = 3600;

using HourlyDemand = std::array<double, kHoursPerDay>;   // kg per hour for the whole station
using HourlyAmbient = std::array<double, kHoursPerDay>;  // K of each hour of one day

// The built-in station demand, kg per hour.
extern const HourlyDemand kBuiltinHourlyDemand;

struct DemandSchedule {
  double tankVolume = 0.0;                            // m³
  HourlyDemand hourlyDemand{};                        // kg per hour, per dispenser
  std::array<double, kHoursPerDay> arrivalMass{};     // kg at the arrival pressure and the hour's ambient
  std::array<double, kHoursPerDay> massPerVehicle{};  // kg a full fill adds
  double targetMass = 0.0;                            // kg at the target state of charge
  std::array<int, kHoursPerDay> vehiclesPerHour{};
  // kg per dispenser, the fill to 100 % of an hour's last vehicle left out as needing nothing: it stays
  // in the hour's demand
  std::array<double, kHoursPerDay> leftOutDemand{};
  std::array<std::vector<double>, kHoursPerDay> initialMass;      // [h][1..n] kg
  std::array<std::vector<double>, kHoursPerDay> nominalFillTime;  // [h][1..n] s, whole seconds
};

}  // namespace h2station

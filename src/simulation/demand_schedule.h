// The day's vehicle schedule: vehicles per hour, their arrival masses and nominal fill times.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace h2station {

struct StationParameters;
struct PropertyTables;

inline constexpr int kHoursPerDay = 24;

using HourlyDemand = std::array<double, kHoursPerDay>;  // kg per hour for the whole station

// The built-in station demand, kg per hour.
extern const HourlyDemand kBuiltinHourlyDemand;

struct DemandSchedule {
  double tankVolume = 0.0;      // m³
  HourlyDemand hourlyDemand{};  // kg per hour, per dispenser
  double arrivalMass = 0.0;     // kg
  double massPerVehicle = 0.0;  // kg a full fill adds
  double targetMass = 0.0;      // kg at the target state of charge
  std::array<int, kHoursPerDay> vehiclesPerHour{};
  std::array<std::vector<double>, kHoursPerDay> initialMass;      // [h][1..n] kg
  std::array<std::vector<double>, kHoursPerDay> nominalFillTime;  // [h][1..n] s, whole seconds
};

// Reads a demand profile: each line "hour,kg" that parses sets that hour's station demand; other lines
// and hours outside 0..23 are skipped. Returns nothing when the file cannot be opened.
std::optional<HourlyDemand> readDemandProfile(const std::string& fileName);

// Vehicles in an hour that `hourlyDemand` kg needs at `massPerVehicle` kg each (0 when not a positive
// finite number).
int vehiclesForDemand(double hourlyDemand, double massPerVehicle);

// Builds the schedule from the station demand (the built-in or the read profile).
void buildDemandSchedule(DemandSchedule& schedule, const StationParameters& parameters,
                         const PropertyTables& tables, const HourlyDemand& stationDemand);

}  // namespace h2station

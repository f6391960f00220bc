// Builds the day's vehicle schedule from the station demand.
#pragma once

#include <optional>
#include <string>

#include "station/demand_schedule.h"

namespace h2station {

struct StationParameters;
struct PropertyTables;

// Vehicles in an hour that `hourlyDemand` kg needs at `massPerVehicle` kg each (0 when not a positive
// finite number).
int vehiclesForDemand(double hourlyDemand, double massPerVehicle);

// The one-line message of a station demand that the schedule cannot take (see buildDemandSchedule),
// found without building it: for checking a station before its day.
std::optional<std::string> demandScheduleProblem(const StationParameters& parameters,
                                                 const PropertyTables& tables,
                                                 const HourlyDemand& stationDemand);

// Builds the schedule from the station demand (the built-in or the read profile, scaled). Returns the
// one-line message of a demand that needs more than kMostVehiclesPerHour vehicles in an hour at a
// dispenser, or more than can be counted (the schedule is then not built).
std::optional<std::string> buildDemandSchedule(DemandSchedule& schedule, const StationParameters& parameters,
                                               const PropertyTables& tables,
                                               const HourlyDemand& stationDemand);

}  // namespace h2station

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

// Builds the schedule from the station demand (the built-in or the read profile). Returns the one-line
// message of a demand that needs more than kMostVehiclesPerHour vehicles in an hour at a dispenser
// (the schedule is then not built).
std::optional<std::string> buildDemandSchedule(DemandSchedule& schedule, const StationParameters& parameters,
                                               const PropertyTables& tables,
                                               const HourlyDemand& stationDemand);

}  // namespace h2station

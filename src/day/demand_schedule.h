// Builds the day's vehicle schedule from the station demand.
#pragma once

#include "station/demand_schedule.h"

namespace h2station {

struct StationParameters;
struct PropertyTables;

// Vehicles in an hour that `hourlyDemand` kg needs at `massPerVehicle` kg each (0 when not a positive
// finite number).
int vehiclesForDemand(double hourlyDemand, double massPerVehicle);

// Builds the schedule from the station demand (the built-in or the read profile).
void buildDemandSchedule(DemandSchedule& schedule, const StationParameters& parameters,
                         const PropertyTables& tables, const HourlyDemand& stationDemand);

}  // namespace h2station

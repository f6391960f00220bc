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
                                                 const HourlyDemand& stationDemand,
                                                 const HourlyAmbient& ambient);

// Builds the schedule from the station demand (the built-in or the read profile, scaled) and the ambient
// temperature of each hour, at which its vehicles arrive. The hour's last vehicle arrives fuller, so that
// the hour's fills add up to its demand; one that would need nothing to reach the target is left out
// unless demand.full_vehicles keeps it. Returns the one-line message of a demand that
// needs more than kMostVehiclesPerHour vehicles in an hour at a dispenser, or more than can be counted
// (the schedule is then not built).
std::optional<std::string> buildDemandSchedule(DemandSchedule& schedule, const StationParameters& parameters,
                                               const PropertyTables& tables,
                                               const HourlyDemand& stationDemand,
                                               const HourlyAmbient& ambient);

// As above, every hour at the parameters' ambient temperature.
std::optional<std::string> buildDemandSchedule(DemandSchedule& schedule, const StationParameters& parameters,
                                               const PropertyTables& tables,
                                               const HourlyDemand& stationDemand);

// Every hour of a day at one ambient temperature, K.
HourlyAmbient constantAmbient(double temperature);

}  // namespace h2station

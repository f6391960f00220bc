// The vehicles of a day with arrivals: read from an arrival list, or generated as a Poisson process
// whose rate in each hour makes the expected fills of that hour add up to the hour's demand. Built once
// as the day is set up; the same seed gives the same vehicles on every machine.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "station/arrival_records.h"
#include "station/demand_schedule.h"

namespace h2station {

struct StationParameters;
struct PropertyTables;

// A vehicle of a list with the station's values in place of the ones its line leaves out: its tank
// class's full density, capacity, arrival mass (from its SOC, its pressure at ambient temperature, or
// vehicle.arrival_pressure_mpa) and target.
ArrivingVehicle vehicleOfLine(const ArrivalLine& line, const StationParameters& parameters,
                              const PropertyTables& tables);

// What keeps a vehicle of a list from a fill: an arrival pressure above its tank class's nominal working
// pressure, or an arrival state of charge at or above its target. The column it is about and the
// message.
struct ArrivalLineProblem {
  std::string column;
  std::string message;
};
std::optional<ArrivalLineProblem> arrivalLineProblem(const ArrivalLine& line,
                                                     const StationParameters& parameters,
                                                     const PropertyTables& tables);

// The expected number of generated vehicles of a day with the hourly station demand `demand`: each
// hour's demand over the expected fill of a vehicle, from an arrival SOC drawn uniformly from
// `socRange` (or at vehicle.arrival_pressure_mpa) to the target.
double expectedArrivals(const StationParameters& parameters, const PropertyTables& tables,
                        const HourlyDemand& demand, const std::optional<SocRange>& socRange);

// The generated vehicles of a day, in time order: exponential times between arrivals at each hour's
// rate (each arrival taken to its whole second) and uniform arrival SOCs, drawn from std::mt19937_64
// seeded with arrivals.seed. The one-line
// message of a day that would have more than kMostArrivals vehicles, or whose vehicles need no fill.
std::optional<std::string> generateArrivals(const StationParameters& parameters, const PropertyTables& tables,
                                            const HourlyDemand& demand,
                                            const std::optional<SocRange>& socRange,
                                            std::vector<ArrivalLine>& lines);

// The day's vehicles of the plan, with their hours and places in their hours, and the queue's room
// and limits. The one-line message of a plan that cannot give a day.
std::optional<std::string> buildArrivalDay(ArrivalDay& day, const ArrivalPlan& plan,
                                           const StationParameters& parameters, const PropertyTables& tables,
                                           const HourlyDemand& demand);

}  // namespace h2station

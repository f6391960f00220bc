// The vehicles of a run with arrivals: read from an arrival list, or generated as a Poisson process
// whose rate in each hour makes the expected fills of that hour add up to the hour's demand (of the
// hour's day). Built once as the run is set up; the same seed gives the same vehicles on every machine.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "station/arrival_records.h"
#include "station/demand_schedule.h"
#include "station/run_plan.h"

namespace h2station {

struct StationParameters;
struct PropertyTables;

// A vehicle of a list with the station's values in place of the ones its line leaves out: its tank
// class's full density, capacity, arrival mass (from its SOC, or its pressure or
// vehicle.arrival_pressure_mpa at `ambient`, K, the ambient temperature of its arrival's hour) and target.
ArrivingVehicle vehicleOfLine(const ArrivalLine& line, const StationParameters& parameters,
                              const PropertyTables& tables, double ambient);

// What keeps a vehicle of a list from a fill: an arrival pressure above its tank class's nominal working
// pressure, or an arrival state of charge at or above its target. The column it is about and the
// message.
struct ArrivalLineProblem {
  std::string column;
  std::string message;
};
std::optional<ArrivalLineProblem> arrivalLineProblem(const ArrivalLine& line,
                                                     const StationParameters& parameters,
                                                     const PropertyTables& tables, double ambient);

// The expected number of generated vehicles of a day with the hourly station demand `demand` and the
// hourly ambient temperatures `ambient`: each hour's demand over the expected fill of a vehicle, from an
// arrival SOC drawn uniformly from `socRange` (or at vehicle.arrival_pressure_mpa) to the target.
double expectedArrivals(const StationParameters& parameters, const PropertyTables& tables,
                        const HourlyDemand& demand, const HourlyAmbient& ambient,
                        const std::optional<SocRange>& socRange);

// The generated vehicles of the run's parameters.days days, in time order (seconds from the run's
// start): exponential times between arrivals at each hour's rate (each arrival taken to its whole
// second) and uniform arrival SOCs, drawn from std::mt19937_64 seeded with arrivals.seed. Each day takes
// its demand and its hours' ambient from `run` (`stationDemand` and the parameters' ambient without
// them). The one-line message of a run that would have more than kMostArrivals vehicles, or whose
// vehicles need no fill.
std::optional<std::string> generateArrivals(const StationParameters& parameters, const PropertyTables& tables,
                                            const RunPlan& run, const HourlyDemand& stationDemand,
                                            const std::optional<SocRange>& socRange,
                                            std::vector<ArrivalLine>& lines);

// The run's vehicles of the plan, with their days, hours and places in their hours, and the queue's
// room and limits. The one-line message of a plan that cannot give them.
std::optional<std::string> buildArrivalDay(ArrivalDay& day, const ArrivalPlan& plan,
                                           const StationParameters& parameters, const PropertyTables& tables,
                                           const HourlyDemand& stationDemand, const RunPlan& run);

}  // namespace h2station

#include "day/vehicle_schedule.h"

#include <cmath>
#include <cstdio>

#include "base/text_input.h"
#include "base/units.h"
#include "parameters/station_parameters.h"
#include "physics/property_lookups.h"

namespace h2station {
const HourlyDemand kBuiltinHourlyDemand = {2.0,  1.8,  2.0,  5.0,  9.9,  16.1, 19.8, 23.1,
                                           23.6, 23.1, 22.5, 23.4, 25.1, 25.7, 28.3, 29.2,
                                           28.6, 27.4, 22.2, 16.1, 12.0, 8.8,  5.3,  3.2};

int vehiclesForDemand(double hourlyDemand, double massPerVehicle) {
  const double n = std::ceil(hourlyDemand / massPerVehicle);
  if (!(n >= 1.0) || std::isinf(n)) return 0;  // the ratio is not a positive finite number
  return n > kMostVehiclesPerHour ? kMostVehiclesPerHour : static_cast<int>(n);
}

namespace {

// The demand of each hour at a dispenser and the masses of a vehicle, from which the schedule is built.
// Returns the one-line message of an hour that needs more vehicles than can arrive (the count may be
// too large to be a number: a demand that is not finite, or a vehicle that takes almost nothing; a
// vehicle that takes nothing needs no fill, and the hour has no vehicle).
std::optional<std::string> setScheduleBasis(DemandSchedule& schedule, const StationParameters& p,
                                            const PropertyTables& tables, const HourlyDemand& stationDemand,
                                            const HourlyAmbient& ambient) {
  for (int h = 0; h < kHoursPerDay; ++h)
    schedule.arrivalMass[h] = densityAt(tables, p.arrivalPressure, ambient[h]) * schedule.tankVolume;
  for (int h = 0; h < kHoursPerDay; ++h) schedule.hourlyDemand[h] = stationDemand[h] / p.dispenserCount;
  schedule.targetMass = (p.fullTankDensity * p.targetSoc / 100.0) * schedule.tankVolume;
  for (int h = 0; h < kHoursPerDay; ++h)
    schedule.massPerVehicle[h] = p.vehicleTankCapacity - schedule.arrivalMass[h];
  for (int h = 0; h < kHoursPerDay; ++h) {
    const double needed = std::ceil(schedule.hourlyDemand[h] / schedule.massPerVehicle[h]);
    if (needed > kMostVehiclesPerHour && schedule.massPerVehicle[h] > 0.0)
      return "hour " + std::to_string(h) + " needs " +
             (std::isfinite(needed) ? numberInMessage(needed) : std::string("more")) +
             " vehicles at each dispenser (" + numberInMessage(schedule.hourlyDemand[h]) + " kg at " +
             numberInMessage(schedule.massPerVehicle[h]) + " kg a vehicle); at most " +
             std::to_string(kMostVehiclesPerHour) + " can arrive in an hour.";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> demandScheduleProblem(const StationParameters& p, const PropertyTables& tables,
                                                 const HourlyDemand& stationDemand,
                                                 const HourlyAmbient& ambient) {
  DemandSchedule schedule;
  schedule.tankVolume = p.vehicleTankCapacity / p.fullTankDensity;  // as the day sets up its vehicle
  return setScheduleBasis(schedule, p, tables, stationDemand, ambient);
}

std::optional<std::string> buildDemandSchedule(DemandSchedule& schedule, const StationParameters& p,
                                               const PropertyTables& tables,
                                               const HourlyDemand& stationDemand,
                                               const HourlyAmbient& ambient) {
  if (auto problem = setScheduleBasis(schedule, p, tables, stationDemand, ambient)) return problem;
  for (int h = 0; h < kHoursPerDay; ++h) {
    const double demand = schedule.hourlyDemand[h];
    const double massPerVehicle = schedule.massPerVehicle[h];
    int n = vehiclesForDemand(demand, massPerVehicle);
    // The last vehicle arrives fuller, so the hour's fills add up to exactly its demand; one that would
    // need nothing is no vehicle unless the schedule keeps it, and the others arrive as usual.
    const double lastMass = p.vehicleTankCapacity - (demand - (n - 1) * massPerVehicle);
    const bool lastLeftOut = n >= 1 && p.keepFullVehicles == 0 && lastMass >= schedule.targetMass;
    if (lastLeftOut) n -= 1;
    schedule.vehiclesPerHour[h] = n;
    schedule.leftOutDemand[h] = lastLeftOut ? p.vehicleTankCapacity - lastMass : 0.0;
    schedule.initialMass[h].assign(n + 1, 0.0);
    schedule.nominalFillTime[h].assign(n + 1, 0.0);
    if (n < 1) continue;
    for (int j = 1; j < n; ++j) schedule.initialMass[h][j] = schedule.arrivalMass[h];
    schedule.initialMass[h][n] = lastLeftOut ? schedule.arrivalMass[h] : lastMass;
    const double demandRate = demand / (kSecondsPerHour - n * p.changeoverTime);
    for (int j = 1; j <= n; ++j)
      schedule.nominalFillTime[h][j] =
          std::round((schedule.targetMass - schedule.initialMass[h][j]) / demandRate);
  }
  return std::nullopt;
}

std::optional<std::string> buildDemandSchedule(DemandSchedule& schedule, const StationParameters& p,
                                               const PropertyTables& tables,
                                               const HourlyDemand& stationDemand) {
  return buildDemandSchedule(schedule, p, tables, stationDemand, constantAmbient(p.ambientTemperature));
}

HourlyAmbient constantAmbient(double temperature) {
  HourlyAmbient ambient;
  ambient.fill(temperature);
  return ambient;
}

}  // namespace h2station

/*
 * Turns the arrival plan into the run's time-ordered vehicles, with the station's values where a
 * line leaves one out. buildArrivalDay takes the lines of a list or has generateArrivals draw
 * them, sorts them and passes each through vehicleOfLine with the ambient temperature of its hour.
 * Listed and generated vehicles share that path, and a generated line carries only a time and,
 * with a range, a state of charge. expectedFill ties demand to arrival rate, both in the count
 * made before drawing and in the draw itself. In a line, NaN marks a missing number and tank class
 * 0 a missing class.
 */
#include "day/arrival_list.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>

#include "base/text_input.h"
#include "base/units.h"
#include "parameters/parameter_table.h"
#include "physics/property_lookups.h"

namespace h2station {
namespace {

constexpr double kUnitInterval = 0x1.0p-53;  // the 53 high bits of a draw as a number in [0, 1)

double fullDensityOf(const ArrivalLine& line, const StationParameters& p) {
  return line.tankClass != 0 ? fullTankDensityOfCode(line.tankClass) : p.fullTankDensity;
}

double capacityOf(const ArrivalLine& line, const StationParameters& p) {
  return std::isnan(line.capacity) ? p.vehicleTankCapacity : line.capacity;
}

// Arrival mass over tank volume, kg/m³, at the ambient temperature `ambient`, K.
double arrivalDensityOf(const ArrivalLine& line, const StationParameters& p, const PropertyTables& tables,
                        double ambient) {
  // A given state of charge wins over a given pressure and needs no property lookup: 50 % of a
  // full density of 40 kg/m³ is 20 kg/m³.
  if (!std::isnan(line.arrivalSoc)) return fullDensityOf(line, p) * line.arrivalSoc / 100.0;
  const double pressure = std::isnan(line.arrivalPressure) ? p.arrivalPressure : line.arrivalPressure;
  return densityAt(tables, pressure, ambient);
}

double targetOf(const ArrivalLine& line, const StationParameters& p) {
  return std::isnan(line.targetSoc) ? p.targetSoc : line.targetSoc;
}

// A number in [0, 1) from one draw; the standard's distributions differ between libraries, so the
// transforms are the run's own.
double uniformDraw(std::mt19937_64& engine) {
  // The shift leaves 53 bits, which a double holds exactly, so the result stays below 1 and the
  // logarithm in generateArrivals stays finite.
  return static_cast<double>(engine() >> 11) * kUnitInterval;
}

// The expected mass a generated vehicle arriving at `ambient`, K, takes to its target, kg.
double expectedFill(const StationParameters& p, const PropertyTables& tables,
                    const std::optional<SocRange>& range, double ambient) {
  ArrivalLine typical;
  // The midpoint is the mean of the uniform draw, and density is linear in state of charge, so
  // this gives the mean fill: a range of 20 to 60 % counts as 40 %.
  if (range) typical.arrivalSoc = 0.5 * ((*range)[0] + (*range)[1]);
  const double volume = p.vehicleTankCapacity / p.fullTankDensity;
  // Zero or negative when the vehicle arrives at or above its target, so callers that divide by it
  // need a check first.
  return (p.fullTankDensity * p.targetSoc / 100.0 - arrivalDensityOf(typical, p, tables, ambient)) * volume;
}

}  // namespace

// Day, hour and position are left for buildArrivalDay to set. As an example of the mass, 5 kg of
// capacity at a full density of 40 kg/m³ is a volume of 0.125 m³, and an arrival density of 10
// kg/m³ then gives 1.25 kg.
ArrivingVehicle vehicleOfLine(const ArrivalLine& line, const StationParameters& p,
                              const PropertyTables& tables, double ambient) {
  ArrivingVehicle vehicle;
  vehicle.time = line.time;
  vehicle.fullDensity = fullDensityOf(line, p);
  vehicle.capacity = capacityOf(line, p);
  // As the schedule's: the density times the tank's volume.
  vehicle.initialMass = arrivalDensityOf(line, p, tables, ambient) * (vehicle.capacity / vehicle.fullDensity);
  vehicle.targetSoc = targetOf(line, p);
  return vehicle;
}

std::optional<ArrivalLineProblem> arrivalLineProblem(const ArrivalLine& line, const StationParameters& p,
                                                     const PropertyTables& tables, double ambient) {
  const int tankClass = line.tankClass != 0 ? line.tankClass : tankClassCodeOfDensity(p.fullTankDensity);
  const double working = nominalWorkingPressureOfCode(tankClass);
  // A given pressure is tested even if the line also gives a state of charge, which would decide
  // the mass. A working pressure of zero or less turns the test off.
  if (!std::isnan(line.arrivalPressure) && working > 0.0 && line.arrivalPressure > working)
    return ArrivalLineProblem{"arrival_pressure_mpa",
                              "is " + numberInMessage(line.arrivalPressure / kPascalPerMegapascal) +
                                  " MPa, above the " + numberInMessage(working / kPascalPerMegapascal) +
                                  " MPa working pressure of the vehicle's tank class"};
  // A pressure is turned into a percentage of the full density to compare it with the target: 10
  // of 40 kg/m³ is 25 %.
  const double soc = !std::isnan(line.arrivalSoc)
                         ? line.arrivalSoc
                         : arrivalDensityOf(line, p, tables, ambient) / fullDensityOf(line, p) * 100.0;
  const double target = targetOf(line, p);
  if (soc >= target) {
    // The column blamed is the one that decided the arrival mass, in the order arrivalDensityOf
    // uses. With neither value given, the time is left, as its hour sets the ambient temperature.
    const char* column = !std::isnan(line.arrivalSoc)        ? "arrival_soc_percent"
                         : !std::isnan(line.arrivalPressure) ? "arrival_pressure_mpa"
                                                             : "arrival_s";
    const std::string from = !std::isnan(line.arrivalSoc) ? ""
                             : !std::isnan(line.arrivalPressure)
                                 ? " at the ambient temperature"
                                 : " (vehicle.arrival_pressure_mpa at the ambient temperature)";
    return ArrivalLineProblem{column, "the vehicle arrives at " + numberInMessage(soc) +
                                          " % state of charge" + from + ", at or above its target of " +
                                          numberInMessage(target) + " %: it needs no fill"};
  }
  return std::nullopt;
}

// Each hour adds a fraction or more of a vehicle: 30 kg of demand at 3 kg per fill adds 10. The
// expected fill of every hour must not be zero, which generateArrivals makes sure of before it
// calls this.
double expectedArrivals(const StationParameters& p, const PropertyTables& tables, const HourlyDemand& demand,
                        const HourlyAmbient& ambient, const std::optional<SocRange>& socRange) {
  double expected = 0.0;
  for (int h = 0; h < kHoursPerDay; ++h)
    expected += demand[h] / expectedFill(p, tables, socRange, ambient[h]);
  return expected;
}

std::optional<std::string> generateArrivals(const StationParameters& p, const PropertyTables& tables,
                                            const RunPlan& run, const HourlyDemand& stationDemand,
                                            const std::optional<SocRange>& socRange,
                                            std::vector<ArrivalLine>& lines) {
  // A problem found before the draw leaves the list empty; one found during it leaves the vehicles
  // drawn so far.
  lines.clear();
  const std::string tooMany =
      "the demand makes more than " + std::to_string(kMostArrivals) + " arrivals, the most a run may have";
  double expected = 0.0;
  for (int day = 0; day < p.days; ++day) {
    const HourlyAmbient ambient = ambientOfDay(run, p.ambientTemperature, day);
    // Every hour is checked, even one without demand. The negated comparison also turns away a NaN
    // fill.
    for (const double k : ambient)
      if (!(expectedFill(p, tables, socRange, k) > 0.0))
        return "generated vehicles would arrive at or above their target state of charge: they need no "
               "fill.";
    expected += expectedArrivals(p, tables, demandOfDay(run, stationDemand, day), ambient, socRange);
  }
  // Stops a hopeless run before any vehicle is drawn; written so that a NaN sum fails too.
  if (!(expected <= kMostArrivals)) return tooMany + " (" + numberInMessage(expected) + " expected).";
  // A missing seed counts as 0, and a fraction is cut off, so 7.9 draws the same vehicles as 7.
  std::mt19937_64 engine(static_cast<std::uint64_t>(p.arrivalSeed.value_or(0.0)));
  for (int day = 0; day < p.days; ++day) {
    const HourlyDemand& demand = demandOfDay(run, stationDemand, day);
    for (int h = 0; h < kHoursPerDay; ++h) {
      const int runHour = day * kHoursPerDay + h;
      const double fill =
          expectedFill(p, tables, socRange, ambientOfHour(run, p.ambientTemperature, runHour));
      // With 30 kg of demand and a 3 kg fill this is 10 vehicles an hour, or one in 360 s on
      // average.
      const double rate = demand[h] / fill / kSecondsPerHour;  // vehicles per second
      // An hour without demand has no arrivals and takes no draws; its rate of 0 must not reach
      // the division below.
      if (!(rate > 0.0)) continue;
      const double hourEnd = (runHour + 1) * kSecondsPerHour;
      // The times between arrivals are exponential; the process starts afresh at each hour, which a
      // memoryless process allows.
      for (double t = runHour * kSecondsPerHour;;) {
        // Inverts the exponential distribution: at a mean gap of 360 s, a draw of 0.5 gives 0.693
        // × 360, about 250 s. A draw of 0 gives no gap at all, which is allowed.
        t += -std::log1p(-uniformDraw(engine)) / rate;
        // The arrival that crosses the hour's end is dropped, since the next hour draws its own
        // from its start at its own rate.
        if (!(t < hourEnd)) break;
        // The earlier check holds only for the expected number; the number drawn can be higher.
        if (static_cast<int>(lines.size()) == kMostArrivals) return tooMany + ".";
        ArrivalLine vehicle;
        // Rounding down cannot move a vehicle into the hour before, as hours start on whole
        // seconds. Two vehicles may share a second.
        vehicle.time = std::floor(t);  // to the second the run's steps resolve
        // Gap and state of charge come in turn from one engine, so another order or an added draw
        // changes the later vehicles of the same seed.
        if (socRange)
          vehicle.arrivalSoc = (*socRange)[0] + ((*socRange)[1] - (*socRange)[0]) * uniformDraw(engine);
        lines.push_back(vehicle);
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> buildArrivalDay(ArrivalDay& day, const ArrivalPlan& plan,
                                           const StationParameters& p, const PropertyTables& tables,
                                           const HourlyDemand& stationDemand, const RunPlan& run) {
  // Cleared before the source is looked at, so a plan without arrivals also drops what an earlier
  // set-up left.
  day = ArrivalDay{};
  if (plan.source == ArrivalSource::none) return std::nullopt;
  day.active = true;
  std::vector<ArrivalLine> generated;
  if (plan.source == ArrivalSource::poisson) {
    if (auto problem = generateArrivals(p, tables, run, stationDemand, plan.socRange, generated))
      return problem;
  } else if (static_cast<int>(plan.lines.size()) > kMostArrivals) {
    return "the arrival list holds more than " + std::to_string(kMostArrivals) + " vehicles.";
  }
  // Copied because the plan is const and the sort below reorders the lines.
  if (plan.source == ArrivalSource::file) generated = plan.lines;
  // In time order; equal times keep the order of the list.
  std::stable_sort(generated.begin(), generated.end(),
                   [](const ArrivalLine& a, const ArrivalLine& b) { return a.time < b.time; });
  const std::vector<ArrivalLine>& lines = generated;
  day.vehicles.reserve(lines.size());
  // The places in the hours count from 1 in each hour of the run.
  std::vector<int> inHour(static_cast<std::size_t>(std::max(p.days, 1)) * kHoursPerDay, 0);
  const int lastHour = static_cast<int>(inHour.size()) - 1;
  for (const ArrivalLine& line : lines) {
    // A time outside the run counts with its first or last hour but is kept as it is. In a two-day
    // run, 90000 s falls in run hour 25, which is hour 1 of day 1.
    const int runHour = std::clamp(static_cast<int>(line.time / kSecondsPerHour), 0, lastHour);
    ArrivingVehicle vehicle =
        vehicleOfLine(line, p, tables, ambientOfHour(run, p.ambientTemperature, runHour));
    vehicle.day = runHour / kHoursPerDay;
    vehicle.hour = runHour % kHoursPerDay;
    // Counting up before use makes the first vehicle of an hour 1; the sort above makes the places
    // follow arrival order.
    vehicle.position = ++inHour[static_cast<std::size_t>(runHour)];
    day.vehicles.push_back(vehicle);
  }
  // A vehicle joins the queue at most once and the head moves on without removing entries, so this
  // room lasts the whole run.
  day.queue.reserve(day.vehicles.size());
  if (p.maxQueue) day.mostWaiting = static_cast<int>(*p.maxQueue);
  if (p.maxWait) day.longestWait = *p.maxWait;
  return std::nullopt;
}

}  // namespace h2station

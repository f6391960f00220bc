// Helpers for the tests of the booster and trailer-group forms of the day: the example stations with
// single parameters replaced, vehicles that arrive in the next step, and bank pressures set by class.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "day/day_loop.h"
#include "day/vehicle_schedule.h"
#include "physics/property_lookups.h"
#include "station/bank_records.h"
#include "station/day_state.h"
#include "station/station.h"
#include "support/storage_test_helpers.h"
#include "support/test_station.h"

// In a namespace of their own, apart from the helpers that other tests keep in h2station::testing.
namespace h2station::testing::variant {

// The three forms of the day beside the base one.
inline constexpr DayForm kBooster{true, false};
inline constexpr DayForm kTrailerGroups{false, true};
inline constexpr DayForm kBoosterWithTrailerGroups{true, true};

inline StationParameters exampleParameters(const std::string& example, const ParameterChanges& changes = {}) {
  return parametersFromText(exampleText(example, changes));
}

// An example station set up for `form`, with no vehicle scheduled all day (vehicles come only from
// scheduleArrival).
inline TestStation exampleStation(const std::string& example, DayForm form,
                                  const ParameterChanges& changes = {}) {
  return makeStation(exampleParameters(example, changes), form, kNoDemand);
}

// The message setUpDay gives for these parameters, if any.
inline std::optional<std::string> setUpMessage(const StationParameters& parameters, DayForm form) {
  auto station = std::make_unique<Station>();
  station->parameters = parameters;
  station->properties = &committedProperties();
  station->stationDemand = kNoDemand;
  return setUpDay(*station, form);
}

// The mass of a vehicle that arrives at `pressure` (Pa) and ambient temperature.
inline double vehicleMassAt(const Station& station, double pressure) {
  return densityAt(tables(station), pressure, station.parameters.ambientTemperature) *
         station.vehicles[0].volume;
}

// Makes a vehicle holding `mass` kg arrive in the next step, as the last vehicle of the current hour,
// with a nominal fill time beyond the day (so the stall rule never ends its fill). The station must be
// idle.
inline void scheduleArrival(Station& station, double mass) {
  StationState& s = station.state;
  const int h = s.hourIndex;
  const int n = s.vehicleInHour + 1;
  station.demand.vehiclesPerHour[h] = n;
  station.demand.initialMass[h].resize(n + 1, 0.0);
  station.demand.nominalFillTime[h].resize(n + 1, 0.0);
  station.demand.initialMass[h][n] = mass;
  station.demand.nominalFillTime[h][n] = 200000.0;
  s.dispensedMass[h].resize(n + 1, 0.0);
  s.arrivalTime = s.clock;
}

// Sets banks firstBank, firstBank + 1, ... of a class to the given pressures (MPa), each settled.
inline void setPressures(Station& station, int code, int firstBank, const std::vector<double>& megapascal) {
  for (size_t i = 0; i < megapascal.size(); ++i)
    setBankState(station, code, firstBank + static_cast<int>(i), megapascal[i] * kMPa);
}

// The masses of banks `first` to `last` of a class (all of its banks when `last` is 0).
inline std::vector<double> bankMasses(const Station& station, int code, int first = 1, int last = 0) {
  const BankClass& c = bankClass(station, code);
  std::vector<double> masses;
  for (int b = first; b <= (last == 0 ? c.count : last); ++b) masses.push_back(c.banks[b].mass);
  return masses;
}

// Sets every bank of a class from `first` to `last` to one pressure (MPa).
inline void setRangePressure(Station& station, int code, int first, int last, double megapascal) {
  for (int b = first; b <= last; ++b) setBankState(station, code, b, megapascal * kMPa);
}

// `value` as the conversion "%.<decimals>f" writes it.
inline std::string formatFixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace h2station::testing::variant

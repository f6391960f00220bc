// What a run of several days and its weather add to a station: the demand of each day and the ambient
// temperature of each hour. A station without them runs every day on its own demand at the ambient
// temperature of its parameters.
#pragma once

#include <algorithm>
#include <array>
#include <vector>

#include "station/demand_schedule.h"

namespace h2station {

struct RunPlan {
  // kg per hour of the whole station on days 1, 2, ... of the run, taken again from the first when the
  // run is longer; empty: the station's demand every day.
  std::vector<HourlyDemand> dayDemands;
  // K of each hour: with `ambientEachDay` the 24 hours of every day, else the hours of the run from its
  // start (a run that outlasts them keeps the last); empty: the parameters' ambient temperature.
  std::vector<double> ambient;
  bool ambientEachDay = false;
};

// The ambient temperature of hour `runHour` of the run (from 0), K; `constant` without weather.
inline double ambientOfHour(const RunPlan& plan, double constant, int runHour) {
  if (plan.ambient.empty()) return constant;
  const int hours = static_cast<int>(plan.ambient.size());
  const int hour = plan.ambientEachDay ? runHour % kHoursPerDay : std::min(runHour, hours - 1);
  return plan.ambient[static_cast<std::size_t>(hour)];
}

// The ambient temperatures of the 24 hours of day `day` of the run (from 0), K.
inline HourlyAmbient ambientOfDay(const RunPlan& plan, double constant, int day) {
  HourlyAmbient ambient{};
  for (int h = 0; h < kHoursPerDay; ++h) ambient[h] = ambientOfHour(plan, constant, day * kHoursPerDay + h);
  return ambient;
}

// The station demand of day `day` of the run (from 0), kg per hour; `constant` without days of their own.
inline const HourlyDemand& demandOfDay(const RunPlan& plan, const HourlyDemand& constant, int day) {
  if (plan.dayDemands.empty()) return constant;
  return plan.dayDemands[static_cast<std::size_t>(day) % plan.dayDemands.size()];
}

}  // namespace h2station

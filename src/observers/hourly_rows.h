// The hourly file: the mass each scheduled vehicle received, one row per vehicle and dispenser, from
// the day's record of dispensed masses once the day is over.
#pragma once

#include <cstdio>

#include "station/station.h"

namespace h2station {

// Calls `row(hour, vehicle, mass)` for every row of the hourly file, in its order: by hour, then
// vehicle; the dispensers' vehicles of one position of the schedule are numbered one after another.
template <typename Row>
void forEachHourlyRow(const Station& station, Row&& row) {
  const int dispensers = station.parameters.dispenserCount;
  for (int h = 0; h < kHoursPerDay; ++h)
    for (int j = 1; j <= station.demand.vehiclesPerHour[h]; ++j)
      for (int d = 1; d <= dispensers; ++d)
        row(h, (j - 1) * dispensers + d, station.state.dispensedMass[h][j]);
}

// Writes the hourly file of a day that has ended.
void writeHourlyFile(std::FILE* out, const Station& station);

}  // namespace h2station

// The run's outputs: the time-series file, the hourly file and the console progress display.
#pragma once

namespace h2station {

struct Station;

// Column titles: time, LH2 storage, three per bank of each class, then the 16 fixed titles. Without a
// time-series stream, this and writeTimeSeriesRow write nothing and change nothing.
void writeTimeSeriesHeader(Station& station);

// One row of the state after this step, in header order.
void writeTimeSeriesRow(Station& station);

// The mass each scheduled vehicle received, one row per vehicle and dispenser.
void writeHourlyFile(Station& station);

// Progress of the day and the running totals, on the console.
void showProgress(Station& station);

}  // namespace h2station

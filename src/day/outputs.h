// The run's outputs: the time-series file, the hourly file and the console progress display.
#pragma once

#include <cstdio>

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

// Steps between two progress points of the day.
inline constexpr int kProgressInterval = 900;

// One line of progress (simulated hour, fills so far, kg dispensed). On a terminal it is rewritten in
// place at every progress point; elsewhere it is written as a line of its own at every whole simulated
// hour. `last`: the day has ended; a terminal's line is finished with a newline.
void showProgressLine(std::FILE* out, const Station& station, bool last);

// True for a bank that is away with its trailer while a swap is in progress: the time series shows it
// as zeros and the results leave it out of the bank pressures.
bool isBankAway(const Station& station, int classCode, int bank);

}  // namespace h2station

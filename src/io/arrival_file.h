// The arrival file: one vehicle a line, under a header that names the columns. `arrival_s` (seconds
// from the run's start, or hh:mm:ss with hours past 23 on later days) is required; `tank_class` (H70, H50,
// H35), `capacity_kg`, `arrival_soc_percent` or `arrival_pressure_mpa`, and `target_soc_percent` are
// optional, and a column left out (or a field left empty) takes the station's value. Blank lines and lines
// that start with # are skipped; the lines need not be in time order.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/input_file.h"
#include "station/arrival_records.h"

namespace h2station {

// The most an arrival file may hold: 100 000 lines of every column, with room to spare.
inline constexpr InputLimit kArrivalFileInput{"an arrival file", 32 * kMebibyte};

// A problem of an arrival file.
struct ArrivalFileProblem {
  int line = 0;        // of the file, from 1; 0 for the whole file
  std::string column;  // the column it is about; empty for the whole line
  std::string message;
};

// The vehicles of an arrival file's text for a run of `days` days, in the file's order (the run sorts
// them by time), with every problem found in `problems` (in line order). A time outside the run, a
// value outside its range, an unknown tank class or column, a line with both an arrival SOC and an
// arrival pressure, and more than kMostArrivals vehicles are problems; what depends on the station
// (the target, the tank class's working pressure) is checked by the station's reader.
std::vector<ArrivalLine> parseArrivalList(std::string_view text, int days,
                                          std::vector<ArrivalFileProblem>& problems);

// The arrival time of a field: seconds as a number, or h:mm:ss; nothing when it is neither.
std::optional<double> arrivalTimeOf(std::string_view field);

}  // namespace h2station

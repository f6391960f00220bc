// A fill protocol's table (fill.protocol_table): the column titles ambient_c,ramp_mpa_per_min,
// end_pressure_mpa, then one row per ambient temperature, the ambients increasing, each with the ramp
// rate and end pressure of a fill at that ambient temperature.
#pragma once

#include <string>
#include <vector>

#include "station/dispenser_records.h"

namespace h2station {

// The rows of the table `path` in SI units; empty, with each problem as one line `FILE:LINE: what is
// wrong` in `problems`, when it cannot be used.
std::vector<FillProtocolRow> readFillProtocolTable(const std::string& path,
                                                   std::vector<std::string>& problems);

}  // namespace h2station

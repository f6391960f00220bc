// The result files of a fill: fill.csv, one row per step, and summary.json.
#pragma once

#include <cstdio>
#include <string>

#include "lab/fill_lab.h"

namespace h2station {

inline constexpr const char* kFillCsvName = "fill.csv";
inline constexpr const char* kFillSummaryName = "summary.json";

// fill.csv: time_s,pressure_mpa,gas_temperature_c,mass_kg,mass_flow_kg_per_s,inner_wall_temperature_c,
// outer_wall_temperature_c,heat_transfer_coefficient_w_per_m2k; the first row is the start.
void writeFillCsv(std::FILE* out, const FillRun& run);

// summary.json: the correlation and time step, then the peak and final state of the gas, the mass
// taken and when the inlet stopped.
std::string fillSummaryJson(const FillCase& fill, const FillRun& run);

}  // namespace h2station

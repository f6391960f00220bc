// The positional parameter file: the 67 parameters as numbers, one per line, identified by position.
#pragma once

#include <array>
#include <cstdio>

#include "parameters/parameter_table.h"
#include "parameters/station_parameters.h"

namespace h2station {

// The numbers of a parameter file as written, in file order (file units).
struct ParameterValues {
  std::array<double, kParameterCount> values{};
  int count = 0;  // numbers given, at most 67
};

// Reads the open parameter file to its end: the leading number of each line, by position; lines
// without a leading number are skipped and numbers past the 67th are ignored. Never fails.
ParameterValues readParameterValues(std::FILE* file);

// Applies the values in file order; parameters the file does not give keep their start values.
void applyParameterValues(const ParameterValues& values, StationParameters& parameters);

// Reads and applies the open parameter file; returns how many numbers it gave (at most 67).
int readParameterFile(std::FILE* file, StationParameters& parameters);

}  // namespace h2station

// The positional parameter file: the 67 parameters as numbers, one per line, identified by position.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "base/input_file.h"
#include "parameters/parameter_table.h"
#include "parameters/station_parameters.h"

namespace h2station {

inline constexpr InputLimit kParameterFileInput{"a parameter file", kMebibyte};

// Reads the open parameter file to its end: the leading number of each line, by position; lines
// without a leading number are skipped and numbers past the 67th are ignored. Never fails.
ParameterValues readParameterValues(std::FILE* file);

// The same from the text of a parameter file (as readInputFile gives it).
ParameterValues readParameterValues(std::string_view text);

// Reads and applies the open parameter file, with the specified day's values of the keys of the station
// file alone (keepSpecifiedDay); returns how many numbers it gave (at most 67).
int readParameterFile(std::FILE* file, StationParameters& parameters);

// Reads the parameter file `fileName` into `values`. Returns the one-line message of a file that
// cannot be read (see readInputFile) or gives fewer than 67 numbers.
std::optional<std::string> loadParameterValues(const std::string& fileName, ParameterValues& values);

}  // namespace h2station

// The weather file: the ambient temperature of each hour of a run, lines hour,ambient_c with the hours
// counted from the run's start.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/input_file.h"
#include "parameters/parameter_table.h"

namespace h2station {

inline constexpr InputLimit kWeatherFileInput{"a weather file", 16 * kMebibyte};

// Reads the text of the weather file `fileName`: the ambient temperature (°C) of hours 0, 1, 2, ... of
// the run, one line "hour,ambient_c" each, in order; blank lines are skipped, and a first line that
// does not start with a number is a heading. Returns nothing, with the one-line message
// "FILE line N: ..." in `problem`, for a line that is not hour,ambient_c, an hour that is not a whole
// number, missing or repeated, or a temperature that is not finite or outside −60 … 60 °C, and for a
// file without any hour.
std::optional<std::vector<double>> parseWeatherFile(std::string_view text, const std::string& fileName,
                                                    std::string& problem);

}  // namespace h2station

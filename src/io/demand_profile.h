// The demand profile file: the station's demand for each hour of the day.
#pragma once

#include <optional>
#include <string>

#include "station/demand_schedule.h"

namespace h2station {

// Reads a demand profile: each line "hour,kg" that parses sets that hour's station demand; other lines
// and hours outside 0..23 are skipped. Returns nothing when the file cannot be read or a demand is not
// a finite number of at least 0 kg; then `problem`, if given, receives the one-line message.
std::optional<HourlyDemand> readDemandProfile(const std::string& fileName, std::string* problem = nullptr);

}  // namespace h2station

#include "io/demand_profile.h"

#include <cmath>
#include <cstdio>

#include "base/text_input.h"

namespace h2station {

std::optional<HourlyDemand> readDemandProfile(const std::string& fileName) {
  const FileHandle file = openFile(fileName, "r");
  if (!file) return std::nullopt;
  HourlyDemand demand{};
  forEachLinePiece(file.get(), [&demand](const char* piece) {
    double hour = 0.0, kilograms = 0.0;
    if (std::sscanf(piece, "%lf,%lf", &hour, &kilograms) != 2) return;
    const double h = std::trunc(hour);
    if (!(h >= 0.0 && h < kHoursPerDay)) return;  // not an hour of the day
    demand[static_cast<int>(h)] = kilograms;
  });
  return demand;
}

}  // namespace h2station

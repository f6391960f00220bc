// The station file: any bytes are read and checked without failing; a station the checks accept has
// no error finding, a finite demand and every cost figure, and every problem names the file it is about.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "io/station_file.h"
#include "parameters/parameter_checks.h"

using h2station::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static h2station::fuzz::InputFile file;
  const std::string& path = file.holding(data, size);
  const h2station::ResolvedStation station = h2station::resolveStationFile(path, {});
  // A problem of the cost file the station names is placed in that file.
  for (const h2station::StationProblem& problem : station.problems)
    require(problem.place.rfind(path, 0) == 0 ||
                (!station.costFile.empty() && problem.place.rfind(station.costFile, 0) == 0),
            "a problem of the file names the file");
  if (station.refused()) return 0;
  for (const h2station::ParameterFinding& finding : h2station::checkParameterValues(station.values))
    require(finding.severity != h2station::Severity::error, "an accepted station passes the checks");
  require(station.properties != nullptr, "an accepted station has its property tables");
  for (const double kilograms : station.demand)
    require(std::isfinite(kilograms) && kilograms >= 0.0, "an accepted station's demand is finite");
  require(h2station::missingCostKeys(station.cost).empty(), "an accepted station has every cost figure");
  return 0;
}

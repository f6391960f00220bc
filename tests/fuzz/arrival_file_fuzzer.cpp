// The arrival file: any bytes give vehicles or problems, each problem with a message; every vehicle
// read lies within the day and its values within their ranges, and the day built from them puts them
// in time order with their hours and places.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "day/arrival_list.h"
#include "fuzz_support.h"
#include "io/arrival_file.h"
#include "io/station_file.h"
#include "parameters/parameter_table.h"

using h2station::fuzz::require;

namespace {

// The banks-only example, whose [vehicle] and [fill] fill in what a line leaves out.
const h2station::ResolvedStation& bankOnly() {
  static const h2station::ResolvedStation station = [] {
    h2station::ResolvedStation resolved = h2station::resolveStationFile(
        std::string(H2STATION_SOURCE_DIR) + "/examples/bank-only/station.toml", {});
    if (resolved.refused() || !resolved.properties)
      throw std::runtime_error("the bank-only example is refused");
    return resolved;
  }();
  return station;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace h2station;
  std::vector<ArrivalFileProblem> problems;
  const std::vector<ArrivalLine> lines =
      parseArrivalList(std::string_view(reinterpret_cast<const char*>(data), size), problems);
  for (const ArrivalFileProblem& problem : problems) require(!problem.message.empty(), "a problem says why");
  require(static_cast<int>(lines.size()) <= kMostArrivals, "no more vehicles than a day may have");
  for (const ArrivalLine& line : lines) {
    require(line.time >= 0.0 && line.time < 86400.0, "every vehicle arrives within the day");
    require(line.tankClass >= 0 && line.tankClass <= 3, "a tank class is one of the three");
    require(std::isnan(line.capacity) || line.capacity > 0.0, "a capacity holds hydrogen");
    require(std::isnan(line.arrivalSoc) || std::isnan(line.arrivalPressure), "one arrival state at most");
    require(line.line >= 2, "a vehicle's line follows the header");
  }
  if (!problems.empty()) return 0;
  ArrivalPlan plan;
  plan.source = ArrivalSource::file;
  plan.lines = lines;
  ArrivalDay day;
  StationParameters parameters;
  applyParameterValues(bankOnly().values, parameters);
  require(!buildArrivalDay(day, plan, parameters, bankOnly().properties->tables, {}),
          "a read list gives a day");
  for (std::size_t i = 1; i < day.vehicles.size(); ++i) {
    require(day.vehicles[i - 1].time <= day.vehicles[i].time, "the day's vehicles are in time order");
    const bool sameHour = day.vehicles[i - 1].hour == day.vehicles[i].hour;
    require(day.vehicles[i].position == (sameHour ? day.vehicles[i - 1].position + 1 : 1),
            "each hour numbers its vehicles from 1");
  }
  return 0;
}

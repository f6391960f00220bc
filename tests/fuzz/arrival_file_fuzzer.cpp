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
  // A run of two days, so that the times of a later day are read too.
  constexpr int kDays = 2;
  std::vector<ArrivalFileProblem> problems;
  const std::vector<ArrivalLine> lines =
      parseArrivalList(std::string_view(reinterpret_cast<const char*>(data), size), kDays, problems);
  for (const ArrivalFileProblem& problem : problems) require(!problem.message.empty(), "a problem says why");
  require(static_cast<int>(lines.size()) <= kMostArrivals, "no more vehicles than a run may have");
  for (const ArrivalLine& line : lines) {
    require(line.time >= 0.0 && line.time < kDays * 86400.0, "every vehicle arrives within the run");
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
  parameters.days = kDays;
  require(!buildArrivalDay(day, plan, parameters, bankOnly().properties->tables, {}, {}),
          "a read list gives the run's vehicles");
  for (std::size_t i = 0; i < day.vehicles.size(); ++i) {
    const ArrivingVehicle& v = day.vehicles[i];
    require(v.day >= 0 && v.day < kDays && v.hour >= 0 && v.hour < 24,
            "a vehicle arrives in an hour of the run");
    require(v.time >= (v.day * 24 + v.hour) * 3600.0 && v.time < (v.day * 24 + v.hour + 1) * 3600.0,
            "a vehicle's day and hour are those of its time");
    if (i == 0) continue;
    require(day.vehicles[i - 1].time <= v.time, "the run's vehicles are in time order");
    const bool sameHour = day.vehicles[i - 1].hour == v.hour && day.vehicles[i - 1].day == v.day;
    require(v.position == (sameHour ? day.vehicles[i - 1].position + 1 : 1),
            "each hour numbers its vehicles from 1");
  }
  return 0;
}

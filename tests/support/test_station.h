// Shared test fixtures: the committed property tables, loaded once, and stations built in memory.
#pragma once

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "day/day_loop.h"
#include "day/vehicle_schedule.h"
#include "observers/time_series.h"
#include "parameters/parameter_table.h"
#include "parameters/station_parameters.h"
#include "physics/property_tables.h"
#include "station/demand_schedule.h"
#include "station/station.h"

namespace h2station::testing {

// The tables of data/hydrogen and the compiled-in tables, loaded on first use.
const HydrogenProperties& committedProperties();

// The parameters of examples/bank-only/station.toml: a complete banks-only station.
StationParameters bankOnlyParameters();

// Parameter values by station-file key, in the units of the file (codes as their numbers).
using ParameterChanges = std::map<std::string, double>;

// The station file of examples/<example>.
std::string exampleStationFile(const std::string& example);

// The values of examples/<example>/station.toml, read through the station file, with some parameters
// replaced (unchecked: a test may build a station that the checks refuse).
ParameterValues exampleValues(const std::string& example, const ParameterChanges& changes = {});

// A positional parameter file of the values: 67 numbers, one a line, each read back as the same double.
std::string positionalText(const ParameterValues& values);

// The positional parameter file of examples/<example> with some parameters replaced.
std::string exampleText(const std::string& example, const ParameterChanges& changes = {});

// The banks-only example with some parameters replaced.
StationParameters bankOnlyParametersWith(const ParameterChanges& changes);

// Parameters read from a parameter file's text.
StationParameters parametersFromText(const std::string& text);

// A station whose time series goes to a temporary file (discarded), with its header written; the day
// is set up for `form` but not run. Steps run with `observers()` write their rows.
using TestFile = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

struct TestStation {
  std::unique_ptr<Station> station;
  TestFile timeSeries{nullptr, &std::fclose};
  TestFile hourly{nullptr, &std::fclose};  // for writeHourlyFile
  std::unique_ptr<TimeSeriesWriter> rows;  // into `timeSeries`
  std::array<DayObserver*, 1> observerList{};
  Station& operator*() { return *station; }
  Station* operator->() { return station.get(); }
  DayObservers observers() {
    observerList[0] = rows.get();
    return observerList;
  }
};

TestStation makeStation(const StationParameters& parameters, DayForm form = {},
                        const HourlyDemand& demand = kBuiltinHourlyDemand, const ArrivalPlan& arrivals = {});

// Reads a whole file.
std::string readFile(const std::filesystem::path& path);

// Everything written to an open file so far; the file stays positioned at its end.
std::string writtenText(std::FILE* file);

}  // namespace h2station::testing

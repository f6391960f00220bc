// Shared test fixtures: the committed property tables, loaded once, and stations built in memory.
#pragma once

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "day/day_loop.h"
#include "day/demand_schedule.h"
#include "parameters/station_parameters.h"
#include "physics/property_tables.h"
#include "station/demand_schedule.h"
#include "station/station.h"

namespace h2station::testing {

// The tables of data/hydrogen and the compiled-in tables, loaded on first use.
const HydrogenProperties& committedProperties();

// The parameter values of examples/bank-only/station.txt: a complete banks-only station.
StationParameters bankOnlyParameters();

// The same station with some parameters (by position, in file units) replaced.
StationParameters bankOnlyParametersWith(const std::map<int, double>& changes);

// Parameters read from a parameter file's text.
StationParameters parametersFromText(const std::string& text);

// A station whose outputs go to temporary files (discarded) and whose console is silent; the day is
// set up for `form` but not run.
using TestFile = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

struct TestStation {
  std::unique_ptr<Station> station;
  TestFile timeSeries{nullptr, &std::fclose};
  TestFile hourly{nullptr, &std::fclose};
  Station& operator*() { return *station; }
  Station* operator->() { return station.get(); }
};

TestStation makeStation(const StationParameters& parameters, DayForm form = {},
                        const HourlyDemand& demand = kBuiltinHourlyDemand);

// Reads a whole file.
std::string readFile(const std::filesystem::path& path);

// Everything written to an open file so far; the file stays positioned at its end.
std::string writtenText(std::FILE* file);

}  // namespace h2station::testing

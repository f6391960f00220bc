/*
 * Builds the inputs of the tests and stations ready to step. An example's station file is resolved
 * to a list of values, named changes overwrite single entries by position, and the result goes
 * either into StationParameters or out as positional text. makeStation joins parameters, demand
 * and arrivals with one shared set of property tables and gives the station temporary output
 * files, which writtenText can read back during a run.
 */
#include "support/test_station.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "day/day_loop.h"
#include "day/vehicle_schedule.h"
#include "io/parameter_file.h"
#include "io/station_file.h"
#include "parameters/parameter_table.h"
#include "parameters/station_parameters.h"
#include "physics/property_tables.h"
#include "station/demand_schedule.h"
#include "station/station.h"

namespace h2station::testing {

const HydrogenProperties& committedProperties() {
  // Loaded on the first call and kept until the program exits, so the plain pointer each station
  // holds stays valid. If loading throws, the static remains uninitialised and the next call tries
  // again.
  static const std::unique_ptr<HydrogenProperties> properties = [] {
    auto loaded = std::make_unique<HydrogenProperties>();
    const std::string directory = std::string(H2STATION_SOURCE_DIR) + "/data/hydrogen/";
    if (auto problem = loadHydrogenProperties(directory, *loaded)) throw std::runtime_error(*problem);
    return loaded;
  }();
  return *properties;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string writtenText(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  // Leaves the stream at its end with the end-of-file mark cleared, so rows written later follow
  // those already there.
  std::fseek(file, 0, SEEK_END);
  return text;
}

StationParameters parametersFromText(const std::string& text) {
  StationParameters parameters;
  std::FILE* file = std::tmpfile();
  std::fputs(text.c_str(), file);
  std::rewind(file);
  readParameterFile(file, parameters);
  std::fclose(file);
  return parameters;
}

std::string exampleStationFile(const std::string& example) {
  return std::string(H2STATION_SOURCE_DIR) + "/examples/" + example + "/station.toml";
}

ParameterValues exampleValues(const std::string& example, const ParameterChanges& changes) {
  const ResolvedStation station = resolveStationFile(exampleStationFile(example), {});
  // Only errors stop the test; problems of lesser severity pass.
  for (const StationProblem& problem : station.problems)
    if (problem.severity == Severity::error) throw std::runtime_error(problemLine(problem));
  ParameterValues values = station.values;
  for (const auto& [key, value] : changes) {
    const ParameterInfo* info = findParameter(key);
    if (info == nullptr) throw std::invalid_argument("no parameter " + key);
    // Changes go in after the file's problems were examined, so the loop above does not judge
    // them: a swap class of 4 gets through.
    values.values[info->position] = value;
  }
  return values;
}

std::string positionalText(const ParameterValues& values) {
  std::string text;
  for (int position = 0; position < std::min(values.count, kParameterCount); ++position) {
    char line[64];
    // Seventeen significant digits bring a double back unchanged when the text is read: 0.1 is
    // written as 0.10000000000000001.
    std::snprintf(line, sizeof line, "%.17g\n", values.values[position]);
    text += line;
  }
  return text;
}

std::string exampleText(const std::string& example, const ParameterChanges& changes) {
  return positionalText(exampleValues(example, changes));
}

StationParameters bankOnlyParameters() {
  return bankOnlyParametersWith({});
}

StationParameters bankOnlyParametersWith(const ParameterChanges& changes) {
  StationParameters parameters;
  applyParameterValues(exampleValues("bank-only", changes), parameters);
  return parameters;
}

TestStation makeStation(const StationParameters& parameters, DayForm form, const HourlyDemand& demand,
                        const ArrivalPlan& arrivals) {
  TestStation test;
  test.station = std::make_unique<Station>();
  Station& station = *test.station;
  station.parameters = parameters;
  station.arrivalPlan = arrivals;
  station.properties = &committedProperties();
  station.stationDemand = demand;
  test.timeSeries.reset(std::tmpfile());
  test.hourly.reset(std::tmpfile());
  test.rows = std::make_unique<TimeSeriesWriter>(test.timeSeries.get());
  // The station must be filled in before this call, which receives nothing else but the day form.
  // The writer starts only after setup has succeeded.
  if (auto problem = setUpDay(station, form)) throw std::runtime_error(*problem);
  test.rows->runStarted(station);
  return test;
}

}  // namespace h2station::testing

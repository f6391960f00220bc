/*
 * Turns a paths file into a finished run, and runs prepared stations for other callers. runStation
 * reads and checks the inputs, fills a Station and hands it to runDayToFiles, which opens the
 * outputs, attaches the observers and calls runAssembled. Each stage returns at its first problem
 * with one printed line and kExitFailure. The output files are finished only after the day and its
 * time series have succeeded.
 */
#include "app/run_driver.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "base/text_input.h"
#include "day/day_loop.h"
#include "io/demand_profile.h"
#include "io/output_files.h"
#include "io/parameter_file.h"
#include "io/run_paths.h"
#include "observers/console.h"
#include "observers/hourly_rows.h"
#include "observers/time_series.h"
#include "parameters/parameter_checks.h"
#include "parameters/station_parameters.h"

namespace h2station {
namespace {

// Messages default to standard output, which is where runStation's failures go; runDayToFiles
// passes its caller's stream instead.
int fail(const std::string& message, std::FILE* messages = stdout) {
  std::fprintf(messages, "%s\n", message.c_str());
  return kExitFailure;
}

constexpr int kFormPosition = 7;  // the variant selector: base or booster

std::string parameterText(const std::string& fileName, const ParameterInfo& info) {
  return shownPath(fileName) + ": parameter " + std::to_string(info.position) + " (" + std::string(info.key) +
         ")";
}

// The form parameter names no form of the day.
std::string noFormMessage(const std::string& fileName, const ParameterValues& values) {
  // The same position indexes the table and the values, so both must keep one order. With codes 0
  // and 1, the loop below joins the choices as "0 (...) or 1 (...)".
  const ParameterInfo& info = kParameterTable[kFormPosition];
  std::string choices;
  for (const CodeWord& w : info.words)
    choices += (choices.empty() ? "" : " or ") + std::to_string(w.code) + " (" + std::string(w.word) + ")";
  return parameterText(fileName, info) + " is " + numberInMessage(values.values[kFormPosition]) +
         "; it must be " + choices + ": no day was simulated.";
}

// The one line of the first error the parameter checks find, in file order.
std::optional<std::string> firstParameterError(const std::string& fileName, const ParameterValues& values) {
  // Findings that are not errors are passed over without a message. A bad form parameter gets the
  // longer text that lists its choices.
  for (const ParameterFinding& finding : checkParameterValues(values)) {
    if (finding.severity != Severity::error) continue;
    if (finding.position == kFormPosition) return noFormMessage(fileName, values);
    return parameterText(fileName, kParameterTable[finding.position]) + " " + finding.message + ".";
  }
  return std::nullopt;
}

}  // namespace

int runStation(const std::string& pathsFileName, std::FILE* console) {
  RunPaths paths;
  if (auto problem = readPathsFile(pathsFileName, paths)) return fail(*problem);

  auto station = std::make_unique<Station>();
  ParameterValues values;
  if (auto problem = loadParameterValues(paths.parameterFile, values)) return fail(*problem);
  if (auto problem = firstParameterError(paths.parameterFile, values)) return fail(*problem);
  // Values enter the station only after the checks have found no error, so the later steps work on
  // checked parameters.
  applyParameterValues(values, station->parameters);

  auto properties = std::make_unique<HydrogenProperties>();
  if (auto problem = loadHydrogenProperties(paths.tableDirectory, *properties)) return fail(*problem);
  // The station gets a plain pointer while `properties` keeps ownership, so that local has to live
  // until runDayToFiles returns.
  station->properties = properties.get();

  const DayFormChoice choice = chooseDayForm(station->parameters);
  if (choice == DayFormChoice::none) return fail(noFormMessage(paths.parameterFile, values));

  // Mode 1 reads the demand from a file and mode 3 takes the built-in hours; with any other mode
  // the station's demand is left as it was constructed.
  if (station->parameters.demandProfileMode == 1) {
    std::string problem;
    const std::optional<DemandProfile> profile = readDemandProfileFile(paths.demandProfileFile, problem);
    if (!profile) return fail(problem);
    // Standard output stays as it always was; the skipped lines are told beside it.
    if (profile->skippedLines > 0)
      std::fprintf(stderr, "note: %s %s (skipped).\n", shownPath(paths.demandProfileFile).c_str(),
                   skippedLinesText(*profile).c_str());
    station->stationDemand = profile->demand;
  } else if (station->parameters.demandProfileMode == 3) {
    station->stationDemand = kBuiltinHourlyDemand;
  }

  OutputTargets targets{paths.timeSeriesFile, paths.hourlyFile};
  // The list covers what this run has read, with the demand profile only in mode 1, so that an
  // output naming an input can be refused.
  targets.inputFiles = {pathsFileName, paths.parameterFile};
  if (station->parameters.demandProfileMode == 1) targets.inputFiles.push_back(paths.demandProfileFile);
  for (const char* table : kPropertyTableFiles) targets.inputFiles.push_back(paths.tableDirectory + table);
  return runDayToFiles(*station, choice, targets, console);
}

int runDayToFiles(Station& station, DayFormChoice choice, const OutputTargets& targets, std::FILE* console,
                  const RunRecording& recording, std::FILE* messages) {
  // The targets are checked before create(), so a clash of names is found before any output is
  // opened.
  if (auto problem = checkOutputTargets(targets)) return fail(*problem, messages);
  OutputFiles outputs(targets);
  if (auto problem = outputs.create()) return fail(*problem, messages);
  std::optional<ProgressDisplay> display;
  std::optional<TimeSeriesWriter> rows;
  HourlyFileWriter hourly(outputs.hourly(), targets.rows.header);
  // The list holds addresses of the locals above, which therefore must outlive runAssembled. Its
  // order is display, time series, hourly file, then the caller's observers.
  std::vector<DayObserver*> observers;
  if (console != nullptr) observers.push_back(&display.emplace(console));
  // Without a time-series stream no writer exists, and the checks after the run treat the empty
  // `rows` as no failure.
  if (outputs.timeSeries() != nullptr) observers.push_back(&rows.emplace(outputs.timeSeries(), targets.rows));
  observers.push_back(&hourly);
  observers.insert(observers.end(), recording.outputs.begin(), recording.outputs.end());
  // The copy keeps the caller's results, options and costs. Its outputs can be replaced without
  // losing any, since the caller's observers were just added to the list.
  RunRecording all = recording;
  all.outputs = observers;
  if (auto problem = runAssembled(station, choice, all)) return fail(*problem, messages);
  // The writer keeps its failure to itself, so a run that returned no problem must still be asked
  // here. Both failures return before finish().
  switch (rows ? rows->failure() : TimeSeriesFailure::none) {
    case TimeSeriesFailure::none:
      break;
    case TimeSeriesFailure::writeError:
      return fail(
          shownPath(shownOutputPath(targets, targets.timeSeriesFile)) + " could not be written completely.",
          messages);
    case TimeSeriesFailure::tooLarge:
      return fail(shownPath(shownOutputPath(targets, targets.timeSeriesFile)) + " would pass " +
                      std::to_string(kMostTimeSeriesBytes) +
                      " bytes, the most a time series may take; the day was stopped.",
                  messages);
  }
  // An end time of zero or more marks a series that stopped early without failing, so it earns a
  // note and the run still succeeds; a negative time means there is nothing to tell.
  if (rows && rows->endedAt() >= 0.0)
    std::fprintf(
        messages,
        "note: %s ends at %s s: it would have passed %lld bytes, the most a time series may take; the "
        "other outputs cover the whole run (--timeseries-every S writes a row every S seconds).\n",
        shownPath(shownOutputPath(targets, targets.timeSeriesFile)).c_str(),
        numberInMessage(rows->endedAt()).c_str(), kMostTimeSeriesBytes);
  if (auto problem = outputs.finish()) return fail(*problem, messages);
  return kExitSuccess;
}

// Arguments after the first are ignored.
int runFromCommandLine(int argc, char** argv) {
  const std::string pathsFileName = argc > 1 ? argv[1] : "paths.txt";
  return runStation(pathsFileName, stdout);
}

}  // namespace h2station

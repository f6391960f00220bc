#include "app/commands.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <string_view>
#include <system_error>

#include "app/run_driver.h"
#include "base/text_input.h"
#include "io/output_files.h"
#include "io/parameter_file.h"
#include "io/result_files.h"
#include "io/station_file.h"
#include "io/station_file_writer.h"
#include "observers/console.h"
#include "observers/day_cost.h"
#include "observers/day_results.h"
#include "station/station.h"

namespace h2station {
namespace {

namespace fs = std::filesystem;

// The files of a run's folder: the day's two files, then its results.
constexpr const char* kTimeSeriesName = "timeseries.csv";
constexpr const char* kHourlyName = "hourly.csv";
constexpr const char* kResultNames[] = {"fills.csv", "events.csv", "energy.csv", "summary.json",
                                        "summary.txt"};

void printProblems(const ResolvedStation& station, bool withNotes) {
  for (const StationProblem& problem : station.problems)
    if (problem.severity == Severity::error || withNotes)
      std::fprintf(stderr, "%s\n", problemLine(problem).c_str());
}

// Every output of a run in its folder.
std::vector<fs::path> outputPaths(const fs::path& directory) {
  std::vector<fs::path> paths = {directory / kTimeSeriesName, directory / kHourlyName};
  for (const char* name : kResultNames) paths.push_back(directory / name);
  return paths;
}

// Removes whichever of the outputs are regular files (never a device named as output), so that no
// earlier run's file looks like this run's; returns the first one that could not be removed.
std::optional<std::string> removeOutputs(const fs::path& directory) {
  for (const fs::path& path : outputPaths(directory)) {
    std::error_code error;
    if (fs::is_regular_file(path, error) && !fs::remove(path, error))
      return path.string() + ": " + error.message();
  }
  return std::nullopt;
}

int failRun(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return kExitFailure;
}

// ---------------------------------------------------------------------------------------------------
// The listing of `check`

std::string originText(const ValueSource& source, bool used) {
  std::string text;
  switch (source.origin) {
    case ValueOrigin::file:
      text = "line " + std::to_string(source.line);
      break;
    case ValueOrigin::setting:
      text = "--set";
      break;
    case ValueOrigin::byDefault:
      text = "default";
      break;
    case ValueOrigin::absent:
      text = "not given";
      break;
    case ValueOrigin::values:
      text = "given";
      break;
    case ValueOrigin::costFile:
      text = source.place;
      break;
  }
  return used ? text : text + ", not used";
}

// `text` followed by spaces up to `width` characters (UTF-8: continuation bytes take no room).
std::string padded(std::string text, std::size_t width) {
  const auto characters = static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
  if (characters < width) text.append(width - characters, ' ');
  return text;
}

void printEntry(std::string_view key, const std::string& value, std::string_view unit,
                const std::string& origin) {
  std::string shown = value;
  if (!unit.empty()) shown.append(" ").append(unit);
  const std::string line = "  " + padded(std::string(key), 44) + " " + padded(shown, 26) + " " + origin;
  std::printf("%s\n", line.c_str());
}

std::string pathValueText(const std::string& path) {
  return "\"" + path + "\"";
}

void printDemandKeys(const ResolvedStation& s) {
  const bool profile = takesProfileDemand(s.values);
  if (s.demandFileSource.origin != ValueOrigin::absent)
    printEntry(kDemandFileKey, pathValueText(s.demandFile), "", originText(s.demandFileSource, profile));
  else
    printEntry(kDemandFileKey, "-", "", "not given");
  if (s.hourlyValues) {
    const double total = std::accumulate(s.hourlyValues->begin(), s.hourlyValues->end(), 0.0);
    printEntry(kHourlyDemandKey, "[24 values, " + numberInMessage(total) + " in all]", "kg",
               originText(s.hourlyValuesSource, profile));
  } else {
    printEntry(kHourlyDemandKey, "-", "", "not given");
  }
}

void printStation(const ResolvedStation& s) {
  std::printf("Station file %s\n", s.fileName.c_str());
  std::printf("  %-44s %-26s %s\n", "key", "value", "from");
  const std::vector<int> positions = positionsInSectionOrder();
  for (const StationSection& section : stationSections()) {
    std::printf("\n  # %.*s\n", static_cast<int>(section.title.size()), section.title.data());
    for (const int position : positions) {
      const ParameterInfo& info = kParameterTable[position];
      if (sectionOfKey(info.key) != section.name) continue;
      const std::string value = valueText(info, s.values.values[position]).value_or("?");
      const bool given = s.sources[position].origin != ValueOrigin::absent;
      printEntry(info.key, given ? value : "-", given ? shownUnit(info) : "",
                 originText(s.sources[position], isRelevant(info, s.values)));
    }
    if (section.name == "demand") printDemandKeys(s);
    if (section.name == "day")
      printEntry(kTablesKey, pathValueText(s.tableDirectory), "", originText(s.tableDirectorySource, true));
  }
  const double total = std::accumulate(s.demand.begin(), s.demand.end(), 0.0);
  std::printf("\nDemand of the day: %s kg\n", numberInMessage(total).c_str());
}

// ---------------------------------------------------------------------------------------------------
// Conversion

// The path by which a file in `outputFile`'s folder refers to `path`: relative paths are taken from
// the working directory and made relative to that folder; absolute ones stay as they are.
std::string pathFromOutput(const std::string& path, const std::string& outputFile) {
  if (path.empty() || outputFile.empty() || fs::path(path).is_absolute()) return path;
  const fs::path target = fs::absolute(path).lexically_normal();
  const fs::path base = fs::absolute(outputFile).parent_path().lexically_normal();
  return target.lexically_proximate(base).generic_string();
}

bool writeWholeFile(const std::string& path, const std::string& text) {
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file && (file << text) && file.flush()) return true;
  }
  std::error_code ignored;
  if (fs::is_regular_file(path, ignored)) fs::remove(path, ignored);
  return false;
}

}  // namespace

std::string defaultOutputDirectory(const std::string& stationFile) {
  const fs::path file(stationFile);
  return (file.parent_path() / (file.stem().string() + "-out")).string();
}

int runCommand(const RunOptions& options) {
  const ResolvedStation resolved = resolveStationFile(options.stationFile, options.settings);
  const fs::path directory =
      options.outputDirectory.empty() ? defaultOutputDirectory(options.stationFile) : options.outputDirectory;
  printProblems(resolved, !options.quiet);
  if (resolved.refused()) {
    if (auto stuck = removeOutputs(directory))
      std::fprintf(stderr, "cannot remove the earlier output %s\n", stuck->c_str());
    return kExitFailure;
  }
  std::error_code error;
  fs::create_directories(directory, error);
  if (error || !fs::is_directory(directory))
    return failRun("cannot create the output folder " + directory.string() + ": " +
                   (error ? error.message() : std::string("a file of that name is in the way")));
  if (auto stuck = removeOutputs(directory)) return failRun("cannot remove the earlier output " + *stuck);

  auto station = std::make_unique<Station>();
  fillStation(resolved, *station);
  const DayFormChoice choice = chooseDayForm(station->parameters);
  if (choice == DayFormChoice::none)
    return failRun(options.stationFile + ": the station selects no form of the day");
  OutputTargets targets;
  if (options.timeSeries) targets.timeSeriesFile = (directory / kTimeSeriesName).string();
  targets.hourlyFile = (directory / kHourlyName).string();
  targets.inputFiles = {options.stationFile};
  if (!resolved.demandFile.empty()) targets.inputFiles.push_back(resolved.demandFile);
  DayResults results;
  ResultsObserver collector(results);
  ProgressLine progress(stdout);
  std::vector<DayObserver*> observers{&collector};
  if (!options.quiet && isatty(fileno(stdout)) != 0) observers.push_back(&progress);
  const int status = runDayToFiles(*station, choice, targets, nullptr, observers);
  if (status != kExitSuccess) return status;
  results.cost = dayCost(resolved.cost, *station, results);
  if (auto failed = writeResultFiles(directory, results)) {
    removeOutputs(directory);
    return failRun(*failed + " could not be written completely.");
  }
  if (!options.quiet) {
    std::fputs(formatSummaryTable(results).c_str(), stdout);
    std::printf("Outputs: %s\n", directory.string().c_str());
  }
  return kExitSuccess;
}

int checkCommand(const std::string& stationFile, const std::vector<std::string>& settings) {
  const ResolvedStation resolved = resolveStationFile(stationFile, settings);
  if (resolved.refused()) {
    printProblems(resolved, true);
    return kExitFailure;
  }
  printStation(resolved);
  int notes = 0;
  for (const StationProblem& problem : resolved.problems) {
    if (notes++ == 0) std::printf("\nNotes:\n");
    std::printf("  %s\n", problemLine(problem).c_str());
  }
  std::printf("\n%s: no problems%s\n", stationFile.c_str(),
              notes == 0 ? "" : ("; " + std::to_string(notes) + (notes == 1 ? " note" : " notes")).c_str());
  return kExitSuccess;
}

int convertCommand(const std::string& parameterFile, const std::string& demandFile,
                   const std::string& outputFile) {
  errno = 0;
  const FileHandle file = openFile(parameterFile, "r");
  if (!file) return failRun(parameterFile + ": cannot read the parameter file: " + std::strerror(errno));
  const ParameterValues values = readParameterValues(file.get());
  if (values.count < kParameterCount)
    return failRun(parameterFile + ": holds " + std::to_string(values.count) +
                   " numbers; a parameter file gives all 67 parameters");
  const bool profile = takesProfileDemand(values);
  if (profile && demandFile.empty())
    return failRun(parameterFile +
                   ": parameter 8 (demand.source) takes the demand from a profile; name the profile with "
                   "--demand FILE");
  if (!profile && !demandFile.empty())
    return failRun("--demand " + demandFile + ": " + parameterFile +
                   " reads no demand profile (parameter 8, demand.source, is not 1)");

  const StationFileText converted =
      stationFileText(values, pathFromOutput(demandFile, outputFile), parameterFile);
  if (!converted.problems.empty()) {
    for (const std::string& problem : converted.problems)
      std::fprintf(stderr, "%s: %s\n", parameterFile.c_str(), problem.c_str());
    return kExitFailure;
  }
  if (outputFile.empty()) {
    std::fputs(converted.text.c_str(), stdout);
    return std::fflush(stdout) == 0 ? kExitSuccess : kExitFailure;
  }
  if (!writeWholeFile(outputFile, converted.text))
    return failRun(outputFile + ": cannot write the station file: " + std::strerror(errno));
  return kExitSuccess;
}

int runCommandLine(int argc, char** argv) {
  if (!makeStandardDescriptorsValid()) return kExitFailure;
  const auto isCommandLineWord = [](std::string_view word) {
    for (std::string_view known : {"run", "check", "convert", "-h", "--help", "--version"})
      if (word == known) return true;
    return false;
  };
  if (argc < 2 || !isCommandLineWord(argv[1])) return runFromCommandLine(argc, argv);

  CLI::App app{"h2station " H2STATION_VERSION
               ": simulates one day (24 h in one-second steps) of a hydrogen refuelling station.",
               "h2station"};
  app.set_version_flag("--version", "h2station " H2STATION_VERSION);
  app.require_subcommand(1);
  app.footer(
      "Without a command, `h2station [PATHS_FILE]` runs the positional form: a paths file (default "
      "paths.txt) naming a 67-number parameter file, the demand profile, the outputs and the table "
      "directory.\n\nExit status: 0 success; 2 a command line that cannot be used; 255 a station refused by "
      "its checks, an input that cannot be read, or a run that could not start or finish its files.");

  RunOptions run;
  CLI::App* runApp = app.add_subcommand("run", "Check a station file and run its day.");
  runApp->add_option("STATION", run.stationFile, "The station file (TOML).")->required();
  runApp->add_option(
      "--out", run.outputDirectory,
      "The folder of the outputs timeseries.csv, hourly.csv, fills.csv, events.csv, "
      "energy.csv, summary.json and summary.txt (default: the folder <station name>-out beside the "
      "station file).");
  runApp->add_option("--set", run.settings, "Sets a key of the station file, e.g. --set banks.hp.count=3.")
      ->type_name("KEY=VALUE")
      ->take_all();
  runApp->add_flag("--quiet", run.quiet, "Print nothing on success.");
  bool noTimeSeries = false;
  runApp->add_flag("--no-timeseries", noTimeSeries,
                   "Run without the time series: every other output is written as with it.");

  std::string checkFile;
  std::vector<std::string> checkSettings;
  CLI::App* checkApp = app.add_subcommand(
      "check", "Check a station file and list every key with its value, unit and origin, then the notes.");
  checkApp->add_option("STATION", checkFile, "The station file (TOML).")->required();
  checkApp->add_option("--set", checkSettings, "Sets a key of the station file, e.g. --set banks.hp.count=3.")
      ->type_name("KEY=VALUE")
      ->take_all();

  std::string parameterFile, demandFile, outputFile;
  CLI::App* convertApp =
      app.add_subcommand("convert", "Write the station file of a positional parameter file.");
  convertApp->add_option("PARAMETER_FILE", parameterFile, "The parameter file (67 numbers by position).")
      ->required();
  convertApp->add_option("--demand", demandFile,
                         "The demand profile of a parameter file in profile mode (parameter 8 = 1).");
  convertApp->add_option("-o,--output", outputFile, "The station file to write (default: standard output).");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error);
    return status == 0 ? kExitSuccess : kExitUsage;
  }
  run.timeSeries = !noTimeSeries;
  if (runApp->parsed()) return runCommand(run);
  if (checkApp->parsed()) return checkCommand(checkFile, checkSettings);
  return convertCommand(parameterFile, demandFile, outputFile);
}

}  // namespace h2station

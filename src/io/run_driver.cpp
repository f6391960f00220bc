/*
 * Runs one station day from the paths file to two output files. runStation loads the parameters,
 * the property tables and the demand into a Station, and chooseDayForm picks the simulation from
 * the parameters. runDayToFiles opens the outputs only after that, so a missing input fails before
 * an output is touched. OutputFiles owns both files until finish() has closed them. Problems come
 * back as optional text and end as one printed line and a failure exit code.
 */
#include "io/run_driver.h"

#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "base/text_input.h"
#include "day/day_loop.h"
#include "io/demand_profile.h"
#include "io/parameter_file.h"
#include "io/run_paths.h"
#include "parameters/station_parameters.h"

namespace h2station {
namespace {

constexpr int kOutputBufferBytes = 1 << 20;

// The two output files of a run. Until the run has written them completely, a failure removes
// whatever was created, so no half-written file is left behind.
class OutputFiles {
 public:
  explicit OutputFiles(const OutputTargets& paths) : paths_(paths) {}
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;
  ~OutputFiles() {
    if (complete_) return;
    // After finish() both pointers are null, so nothing is closed twice.
    if (timeSeries_.file != nullptr) std::fclose(timeSeries_.file);
    if (hourly_.file != nullptr) std::fclose(hourly_.file);
    if (timeSeries_.created) removeRegularFile(paths_.timeSeriesFile);
    if (hourly_.created) removeRegularFile(paths_.hourlyFile);
  }

  // Creates both files; returns the path of one that could not be created.
  std::optional<std::string> create() {
    if (!timeSeries_.open(paths_.timeSeriesFile)) return paths_.timeSeriesFile;
    if (!hourly_.open(paths_.hourlyFile)) return paths_.hourlyFile;
    // setvbuf has to come before the first write to the stream. Only the time series gets this
    // buffer of 1 << 20 = 1,048,576 bytes; the hourly file keeps the default.
    std::setvbuf(timeSeries_.file, nullptr, _IOFBF, kOutputBufferBytes);
    return std::nullopt;
  }

  std::FILE* timeSeries() const { return timeSeries_.file; }
  std::FILE* hourly() const { return hourly_.file; }

  // Closes both files; returns the path of one whose writing failed.
  std::optional<std::string> finish() {
    // Both closes run before either result is tested, so a failed time series still leaves the
    // hourly file closed. Unless both succeed, complete_ stays false and the destructor removes
    // the files.
    const bool timeSeriesWritten = timeSeries_.close();
    const bool hourlyWritten = hourly_.close();
    complete_ = timeSeriesWritten && hourlyWritten;
    if (!timeSeriesWritten) return paths_.timeSeriesFile;
    if (!hourlyWritten) return paths_.hourlyFile;
    return std::nullopt;
  }

 private:
  // Only a regular file is removed: an output path may name a device such as /dev/null.
  static void removeRegularFile(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) std::filesystem::remove(path, error);
  }

  struct Output {
    std::FILE* file = nullptr;
    bool created = false;
    bool open(const std::string& path) {
      file = std::fopen(path.c_str(), "w");
      // Mode "w" empties a file that already exists, so created is also true for a replaced file,
      // and a failed run removes that one too.
      created = file != nullptr;
      return created;
    }
    bool close() {
      std::FILE* const closing = std::exchange(file, nullptr);
      // The error flag must be read while the stream still exists. fclose stands first in the &&
      // so that it runs even after a write error; its result counts because it flushes what is
      // still buffered.
      const bool written = std::ferror(closing) == 0;
      return std::fclose(closing) == 0 && written;
    }
  };

  // A reference, not a copy: the targets must outlive this object, whose destructor still reads
  // the paths.
  const OutputTargets& paths_;
  Output timeSeries_;
  Output hourly_;
  bool complete_ = false;
};

int fail(const std::string& message) {
  std::printf("%s\n", message.c_str());
  return kExitFailure;
}

int failMissingFile(const std::string& path) {
  return fail(missingFileMessage(path));
}

}  // namespace

// swapForm matters only under trailerSwap. With trailerSwap and variantSelector 1, swapForm 0
// gives boosterTrailerGroups and swapForm 1 gives booster; variantSelector 2 gives none in either
// case.
DayFormChoice chooseDayForm(const StationParameters& p) {
  const bool trailerGroups = p.supplyMode == SupplyMode::trailerSwap && p.swapForm == 0;
  if (p.variantSelector == 0) return trailerGroups ? DayFormChoice::trailerGroups : DayFormChoice::base;
  if (p.variantSelector == 1)
    return trailerGroups ? DayFormChoice::boosterTrailerGroups : DayFormChoice::booster;
  return DayFormChoice::none;
}

std::optional<std::string> runDayForm(Station& station, DayFormChoice choice, const DayObserver& observer) {
  switch (choice) {
    case DayFormChoice::base:
      return simulateDay(station, observer);
    case DayFormChoice::booster:
      return simulateDayBooster(station, observer);
    case DayFormChoice::trailerGroups:
      return simulateDayTrailerGroups(station, observer);
    case DayFormChoice::boosterTrailerGroups:
      return simulateDayBoosterTrailerGroups(station, observer);
    // Runs nothing and returns the same empty result as a day without a problem, so runStation
    // tests for none beforehand.
    case DayFormChoice::none:
      break;
  }
  return std::nullopt;
}

int runStation(const std::string& pathsFileName, std::FILE* console) {
  RunPaths paths;
  switch (readPathsFile(pathsFileName, paths)) {
    case PathsProblem::cannotOpen:
      return failMissingFile(pathsFileName);
    case PathsProblem::fewerThanFive:
      return fail(pathsFileName +
                  " holds fewer than five paths (parameter file, demand profile, time-series file, table "
                  "directory, hourly file).");
    case PathsProblem::none:
      break;
  }

  auto station = std::make_unique<Station>();
  {
    const FileHandle parameterFile = openFile(paths.parameterFile, "r");
    if (!parameterFile) return failMissingFile(paths.parameterFile);
    readParameterFile(parameterFile.get(), station->parameters);
  }

  auto properties = std::make_unique<HydrogenProperties>();
  if (auto problem = loadHydrogenProperties(paths.tableDirectory, *properties)) return fail(*problem);
  // The station holds a plain pointer, so properties has to live until the run returns.
  station->properties = properties.get();

  const DayFormChoice choice = chooseDayForm(station->parameters);
  // Not an error: the run ends before the output files are opened, so existing ones stay as they
  // are.
  if (choice == DayFormChoice::none) return kExitSuccess;

  // Modes other than 1 and 3 leave stationDemand untouched here.
  if (station->parameters.demandProfileMode == 1) {
    const std::optional<HourlyDemand> profile = readDemandProfile(paths.demandProfileFile);
    if (!profile) return failMissingFile(paths.demandProfileFile);
    station->stationDemand = *profile;
  } else if (station->parameters.demandProfileMode == 3) {
    station->stationDemand = kBuiltinHourlyDemand;
  }

  return runDayToFiles(*station, choice, {paths.timeSeriesFile, paths.hourlyFile}, console);
}

int runDayToFiles(Station& station, DayFormChoice choice, const OutputTargets& targets, std::FILE* console,
                  const DayObserver& observer) {
  OutputFiles outputs(targets);
  if (auto path = outputs.create()) return failMissingFile(*path);
  station.outputs.timeSeries = outputs.timeSeries();
  station.outputs.hourly = outputs.hourly();
  station.outputs.console = console;
  if (auto problem = runDayForm(station, choice, observer)) return fail(*problem);
  if (auto path = outputs.finish()) return fail(*path + " could not be written completely.");
  return kExitSuccess;
}

int runFromCommandLine(int argc, char** argv) {
  const std::string pathsFileName = argc > 1 ? argv[1] : "paths.txt";
  return runStation(pathsFileName, stdout);
}

}  // namespace h2station

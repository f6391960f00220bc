/*
 * Turns the h2station command line into an exit status. Control enters at runCommandLine, which
 * runs dispatchCommandLine under a catch for exceptions and closes standard output last, so a
 * failed write still shows in the status. The dispatcher chooses between the program's own
 * commands, the Python package and the positional form; the own commands are parsed in
 * runProgramCommand and passed on with their options. A run resolves the station, computes the day
 * into a new folder and only then puts that folder in place, while check and convert print or
 * write what they resolved. Failures are reported on standard error and results go to standard
 * output.
 */
#include "app/commands.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <numeric>
#include <string>
#include <string_view>

#include "app/python_commands.h"
#include "app/run_driver.h"
#include "base/input_file.h"
#include "base/nearest_word.h"
#include "base/text_input.h"
#include "io/output_files.h"
#include "io/parameter_file.h"
#include "io/result_files.h"
#include "io/run_folder.h"
#include "io/station_file.h"
#include "io/station_file_writer.h"
#include "observers/console.h"
#include "observers/day_cost.h"
#include "observers/day_results.h"
#include "observers/verdict.h"
#include "physics/sweep_isa.h"
#include "station/station.h"

namespace h2station {
namespace {

namespace fs = std::filesystem;

// "-" names standard input (a station or parameter file) or standard output (convert's output); what is
// read from standard input goes by kStandardInputName in messages, and its paths are taken from the
// working directory.
constexpr std::string_view kStandardStream = "-";
constexpr const char* kStandardInputName = "<stdin>";

// Errors are printed whatever `withNotes` says; the flag only adds the problems of lower severity.
// runCommand passes the opposite of --quiet, so a quiet run still explains why its station was
// refused.
void printProblems(const ResolvedStation& station, bool withNotes) {
  for (const StationProblem& problem : station.problems)
    if (problem.severity == Severity::error || withNotes)
      std::fprintf(stderr, "%s\n", problemLine(problem).c_str());
}

// Gives back the failure status so that a caller can report and leave in one statement, `return
// failRun(...)`. The message is an argument of "%s" and not the format itself, so a percent sign
// in a file name prints as it stands.
int failRun(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return kExitFailure;
}

// The whole of standard input, which holds an input of the kind of `limit`; nothing, with the reason
// in `problem`, when it cannot be read or holds more than that kind may (read up to that point only).
std::optional<std::string> standardInputText(const InputLimit& limit, std::string& problem) {
  std::string text;
  char buffer[1 << 16];
  // A read of 0 bytes ends the loop both at the end of the input and on a read error; the ferror
  // test after the loop tells the two apart.
  while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, stdin)) {
    text.append(buffer, read);
    // Tested after each block, so the text passes the limit by at most one buffer (65536 bytes)
    // before reading stops, however much more the stream holds. A text of exactly mostBytes is
    // accepted.
    if (text.size() > limit.mostBytes) {
      problem = inputProblemReason({InputFault::tooLarge, 0, limit});
      return std::nullopt;
    }
  }
  if (std::ferror(stdin)) {
    problem = "could not be read to its end";
    return std::nullopt;
  }
  return text;
}

// The station of a station file, or of the station text on standard input for "-".
ResolvedStation resolveStation(const std::string& stationFile, const std::vector<std::string>& settings) {
  if (stationFile != kStandardStream) return resolveStationFile(stationFile, settings);
  std::string problem;
  const std::optional<std::string> text = standardInputText(kStationFileInput, problem);
  if (text) return resolveStationText(kStandardInputName, *text, settings);
  // A failed read is returned as a station holding one error, not as a separate kind of result, so
  // the callers print it and refuse it along the same path as a faulty station file.
  ResolvedStation refused;
  refused.fileName = kStandardInputName;
  refused.problems.push_back(
      {Severity::error, kStandardInputName, {}, "cannot read the station file: " + problem});
  return refused;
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
  // A UTF-8 continuation byte has the bits 10xxxxxx, so masking with 0xC0 gives 0x80 and the byte
  // is not counted. "°C" is three bytes but two characters: padded to 4 it gets two spaces, where
  // counting bytes would give one and shift the column.
  const auto characters = static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
  // A text already at or past the width is left whole, never cut; the test also keeps the unsigned
  // subtraction from wrapping round.
  if (characters < width) text.append(width - characters, ' ');
  return text;
}

// Prints one line of the listing. The widths 44 and 26 are those of the heading line in
// printStation and have to change together with it. The unit joins the value before padding, so
// both share the 26 characters.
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

// Lists the demand keys that are not single numbers of the parameter table. The profile file and
// the 24 hourly values are marked as not used when the parameters take the demand from elsewhere,
// while the daily factors count as used whenever there are some.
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
  const std::vector<double>& factors = s.runInputs.dailyScale;
  if (!factors.empty())
    printEntry(kDailyScaleKey,
               "[" + std::to_string(factors.size()) + (factors.size() == 1 ? " factor]" : " factors]"), "",
               originText(s.dailyScaleSource, true));
  else
    printEntry(kDailyScaleKey, "-", "", "not given");
}

// day.ambient_c given as 24 values, or by the weather file: how many and their range.
std::string ambientHoursText(const RunInputs& inputs) {
  // Needs at least one ambient value, since both iterators are dereferenced; printStation calls
  // this only after testing that the list is not empty.
  const auto [lowest, highest] = std::minmax_element(inputs.ambient.begin(), inputs.ambient.end());
  const std::string range = numberInMessage(*lowest) + " to " + numberInMessage(*highest);
  if (inputs.ambientEachDay) return "[24 values, " + range + "]";
  return "[" + std::to_string(inputs.ambient.size()) + " hours of day.weather_file, " + range + "]";
}

// The table directory is printed without a test for absence, unlike the weather file. A weather
// source that is present but has no path is shown as "given", so the listing does not print an
// empty pair of quotes.
void printDayKeys(const ResolvedStation& s) {
  printEntry(kTablesKey, pathValueText(s.tableDirectory), "", originText(s.tableDirectorySource, true));
  if (s.weatherFileSource.origin != ValueOrigin::absent)
    printEntry(kWeatherFileKey, s.weatherFile.empty() ? "given" : pathValueText(s.weatherFile), "",
               originText(s.weatherFileSource, true));
  else
    printEntry(kWeatherFileKey, "-", "", "not given");
}

// The demand of the whole run, every day's after its scales.
double runDemand(const ResolvedStation& s) {
  // The number of days is looked up by key rather than by a fixed position, so reordering the
  // parameter table does not break it.
  const int days = countOfValue(s.values.values[parameterOfKey("day.days").position]);
  double total = 0.0;
  // Days are counted from 0: a run of 3 days adds up days 0, 1 and 2. Each day's 24 values come
  // from demandOfDay, so days that differ are summed as they are and not as one day times the
  // count.
  for (int day = 0; day < days; ++day) {
    const HourlyDemand& demand = demandOfDay(s.plan, s.demand, day);
    total += std::accumulate(demand.begin(), demand.end(), 0.0);
  }
  return total;
}

// The arrival file counts as used only when the arrivals are taken from a file, so a file named
// beside another source is still listed, with its vehicle count and the mark "not used".
void printArrivalKeys(const ResolvedStation& s) {
  const bool fromFile = s.arrivals.source == ArrivalSource::file;
  if (s.arrivalFileSource.origin != ValueOrigin::absent)
    printEntry(kArrivalFileKey,
               pathValueText(s.arrivalFile) + " (" + std::to_string(s.arrivals.lines.size()) + " vehicles)",
               "", originText(s.arrivalFileSource, fromFile));
  else
    printEntry(kArrivalFileKey, "-", "", "not given");
  // Three cases: a range in force is shown with its two bounds; a range that was given but is not
  // held in the arrivals shows "-" with its origin and "not used"; one that was never given shows
  // "not given".
  if (s.arrivals.socRange)
    printEntry(kArrivalSocKey,
               "[" + numberInMessage((*s.arrivals.socRange)[0]) + ", " +
                   numberInMessage((*s.arrivals.socRange)[1]) + "]",
               "%", originText(s.arrivalSocSource, true));
  else
    printEntry(kArrivalSocKey, "-", "",
               s.arrivalSocSource.origin == ValueOrigin::absent ? "not given"
                                                                : originText(s.arrivalSocSource, false));
}

// A cost figure as the listing shows it: a number, the hours' range of an hourly price, a text.
std::string costText(const CostValue& value) {
  // The first form that is present wins, in the order text, number, hourly values; "-" stands for
  // none of them. printCostKeys tests the same three fields to decide on the unit, so a new form
  // of value has to be added in both places.
  if (value.text) return "\"" + *value.text + "\"";
  if (value.number) return numberInMessage(*value.number);
  if (value.hours) {
    const auto [low, high] = std::minmax_element(value.hours->begin(), value.hours->end());
    return "[24 values, " + numberInMessage(*low) + " to " + numberInMessage(*high) + "]";
  }
  return "-";
}

// Cost keys come from their own table, kCostKeys, and not from the parameter table, which is why
// they are listed after the sections. The heading names the currency once for the figures below
// it.
void printCostKeys(const ResolvedStation& s) {
  std::printf(
      "\n  # The cost of a kilogram (in %s): the shipped cost file, a cost file, the [cost] section\n",
      s.cost.currency.c_str());
  if (s.costFileSource.origin != ValueOrigin::absent)
    printEntry(kCostFileKey, pathValueText(s.costFile), "", originText(s.costFileSource, true));
  else
    printEntry(kCostFileKey, "-", "", "not given");
  for (const CostKeyInfo& info : kCostKeys) {
    const CostValue value = costValue(s.cost, info);
    // Without a value the text is "-", and the unit is left out so that the line does not read as
    // a dash with a unit.
    const bool given = value.number || value.hours || value.text;
    const std::string key = std::string(kCostSection) + "." + std::string(info.key);
    printEntry(key, costText(value), given ? info.unit : "",
               originText(s.costSources[costKeyIndex(info)], true));
  }
}

void printVehicleLayers(const ResolvedStation& s) {
  if (s.vehicleLayers.empty()) {
    printEntry(kVehicleLayersKey, "[the station's 2 layers]", "", originText(s.vehicleLayersSource, true));
    return;
  }
  double thickness = 0.0;
  int nodes = 0;
  for (const WallLayer& layer : s.vehicleLayers) {
    thickness += layer.thickness;
    nodes += layer.nodes;
  }
  printEntry(kVehicleLayersKey,
             "[" + std::to_string(s.vehicleLayers.size()) + " layers, " +
                 numberInMessage(thickness * 1000.0) + " mm, " + std::to_string(nodes) + " nodes]",
             "", originText(s.vehicleLayersSource, true));
}

// Whether the table is used is judged by the rows that were kept, not by its origin: a table that
// was named but left no rows is listed with "not used". Without a file name the row count stands
// in for the path.
void printProtocolTable(const ResolvedStation& s) {
  const bool used = !s.protocolTable.empty();
  if (s.protocolTableSource.origin == ValueOrigin::absent)
    printEntry(kProtocolTableKey, "-", "", "not given");
  else if (s.protocolTableFile.empty())
    printEntry(kProtocolTableKey, "[" + std::to_string(s.protocolTable.size()) + " rows]", "",
               originText(s.protocolTableSource, used));
  else
    printEntry(kProtocolTableKey, pathValueText(s.protocolTableFile), "",
               originText(s.protocolTableSource, used));
}

// Goes through the sections in their order and, within each, picks the parameters whose key
// belongs to it. Keys held outside the parameter table, such as files, lists and layers, are added
// by the helpers once the section's own keys are printed. It is meant for a station that was not
// refused, as checkCommand ensures.
void printStation(const ResolvedStation& s) {
  std::printf("Station file %s\n", s.fileName.c_str());
  std::printf("  %-44s %-26s %s\n", "key", "value", "from");
  const std::vector<int> positions = positionsInSectionOrder();
  for (const StationSection& section : stationSections()) {
    std::printf("\n  # %.*s\n", static_cast<int>(section.title.size()), section.title.data());
    for (const int position : positions) {
      const ParameterInfo& info = kParameterTable[position];
      if (sectionOfKey(info.key) != section.name) continue;
      // One key can hold a single temperature or a list of hours. When hours are present, their
      // count and range are shown, since the single parameter would not tell what the run uses.
      const bool hours = info.key == kAmbientKey && !s.runInputs.ambient.empty();
      // valueText may give nothing for a value it cannot express; "?" keeps the line in the
      // listing instead of dropping the key.
      const std::string value =
          hours ? ambientHoursText(s.runInputs) : valueText(info, s.values.values[position]).value_or("?");
      const bool given = s.sources[position].origin != ValueOrigin::absent;
      printEntry(info.key, given ? value : "-", given ? shownUnit(info) : "",
                 originText(s.sources[position], isRelevant(info, s.values)));
    }
    // The helpers are tied to sections by name: renaming a section without changing the name here
    // would silently drop its extra keys from the listing.
    if (section.name == "demand") printDemandKeys(s);
    if (section.name == "vehicle") printVehicleLayers(s);
    if (section.name == "fill") printProtocolTable(s);
    if (section.name == "arrivals") printArrivalKeys(s);
    if (section.name == "day") printDayKeys(s);
  }
  printCostKeys(s);
  const int days = countOfValue(s.values.values[parameterOfKey("day.days").position]);
  if (days > 1) {
    std::printf("\nDemand of the run: %s kg in %d days\n", numberInMessage(runDemand(s)).c_str(), days);
  } else {
    std::printf("\nDemand of the day: %s kg\n", numberInMessage(runDemand(s)).c_str());
  }
}

// ---------------------------------------------------------------------------------------------------
// Conversion

// The path by which a file in `outputFile`'s folder refers to `path`: relative paths are taken from
// the working directory and made relative to that folder; absolute ones stay as they are.
std::string pathFromOutput(const std::string& path, const std::string& outputFile) {
  // With no output file there is no folder to be relative to, so the path stays as it was typed;
  // convertCommand relies on this when it writes to standard output.
  if (path.empty() || outputFile.empty() || fs::path(path).is_absolute()) return path;
  // Works on the text of the paths alone, so neither file has to exist and symbolic links are not
  // resolved. In the working directory /work, the path data/d.txt and the output out/s.toml give
  // the target /work/data/d.txt and the base /work/out, hence ../data/d.txt.
  const fs::path target = fs::absolute(path).lexically_normal();
  const fs::path base = fs::absolute(outputFile).parent_path().lexically_normal();
  // lexically_proximate gives the target itself when no relative path leads to it, so the result
  // is never empty for that reason.
  return target.lexically_proximate(base).generic_string();
}

// A note before the run when its time series may pass the most a time series may take: from the row a
// second of a fill and the row every 20 s between them (kIdleRowInterval), at some 7 bytes a column.
void noteTimeSeriesSize(const StationParameters& parameters, double every) {
  constexpr double kBytesPerColumn = 7.0;
  // Eighteen columns plus three for each bank. Nine banks give 45 columns and 315 bytes a row;
  // over 100 days of 86400 s that is about 2722 MB at a row a second, 136 MB at a row every 20 s
  // and 45 MB at a row every 60 s.
  const double columns =
      18.0 + 3.0 * (parameters.hpBankCount + parameters.mpBankCount + parameters.lpBankCount);
  const double seconds = parameters.days * static_cast<double>(kSecondsPerDay);
  const double rowBytes = columns * kBytesPerColumn;
  // An `every` of 0 means no fixed interval. The size then lies between a row each second (the day
  // is all fills) and a row each idle interval (no fill at all). With a fixed interval the two
  // bounds are the same.
  const double most = rowBytes * seconds / (every > 0.0 ? every : 1.0);
  const double least = rowBytes * seconds / (every > 0.0 ? every : static_cast<double>(kIdleRowInterval));
  // Silent when even the upper bound fits. Past this line the wording depends on the lower bound:
  // if that is over the limit too, the series is sure to be cut on this estimate ("comes to
  // some"), otherwise it only "may reach" the size.
  if (most <= static_cast<double>(kMostTimeSeriesBytes)) return;
  const double limit = static_cast<double>(kMostTimeSeriesBytes);
  std::fprintf(stderr,
               "note: the time series of %d days %s %s MB (the most is %s MB); timeseries.csv ends there and "
               "the run goes on: --timeseries-every 60 keeps it near %s MB, --no-timeseries leaves it out\n",
               parameters.days, least > limit ? "comes to some" : "may reach",
               numberInMessage(std::round((least > limit ? least : most) / 1e6)).c_str(),
               numberInMessage(limit / 1e6).c_str(),
               numberInMessage(std::round(rowBytes * seconds / 60.0 / 1e6)).c_str());
}

}  // namespace

std::string defaultOutputDirectory(const std::string& stationFile) {
  const fs::path file(stationFile);
  return (file.parent_path() / (file.stem().string() + "-out")).string();
}

// Each step here depends on the one before: the station is resolved, the new folder prepared, the
// day run into it, the results checked and written, and the folder put in place last. Every
// earlier return therefore comes before folder.replace(), and the summary is printed only once the
// outputs are where the user asked for them.
int runCommand(const RunOptions& options) {
  const bool fromStandardInput = options.stationFile == kStandardStream;
  // Tested before anything is read, so the user is not left typing a station in vain. Without this
  // test the default folder derived from "-" would be one called "--out".
  if (fromStandardInput && options.outputDirectory.empty()) {
    std::fprintf(
        stderr,
        "run -: a station read from standard input has no folder; name the output folder with --out DIR\n");
    return kExitUsage;
  }
  const ResolvedStation resolved = resolveStation(options.stationFile, options.settings);
  const std::string directory =
      options.outputDirectory.empty() ? defaultOutputDirectory(options.stationFile) : options.outputDirectory;
  // Printed before the refusal is tested, so that a refused station also shows its notes unless
  // --quiet is given.
  printProblems(resolved, !options.quiet);
  if (resolved.refused()) return kExitFailure;

  auto station = std::make_unique<Station>();
  fillStation(resolved, *station);
  const DayFormChoice choice = chooseDayForm(station->parameters);
  if (choice == DayFormChoice::none)
    return failRun(resolved.fileName + ": the station selects no form of the day");
  // The files this run reads, handed both to the folder's preparation and to the output targets.
  // Standard input has no path and is left out, and optional files are added only when the station
  // names them. A new kind of input file has to be added here as well.
  std::vector<std::string> inputs;
  if (!fromStandardInput) inputs.push_back(options.stationFile);
  if (!resolved.demandFile.empty()) inputs.push_back(resolved.demandFile);
  if (!resolved.weatherFile.empty()) inputs.push_back(resolved.weatherFile);
  if (!resolved.arrivalFile.empty()) inputs.push_back(resolved.arrivalFile);
  if (!resolved.protocolTableFile.empty()) inputs.push_back(resolved.protocolTableFile);
  // The directory and the file name are joined as plain strings with no separator put between
  // them, so one of the two has to bring it.
  for (const char* table : kPropertyTableFiles) inputs.push_back(resolved.tableDirectory + table);
  // The shipped cost file is listed even when the station names its own, since the two are layers
  // of the same cost figures and not alternatives.
  inputs.push_back(defaultCostFile());
  if (!resolved.costFile.empty()) inputs.push_back(resolved.costFile);
  RunFolder folder;
  // Has to succeed before newFolder() is asked for, as every output path below is built on that
  // folder.
  if (auto problem = folder.prepare(directory, inputs)) return failRun(*problem);
  const fs::path newFolder = folder.newFolder();
  OutputTargets targets;
  // Left empty when the time series is off; the hourly file is always set.
  if (options.timeSeries) targets.timeSeriesFile = (newFolder / kTimeSeriesName).string();
  targets.rows = {ColumnHeader::names, options.timeSeriesEvery, false};
  if (options.timeSeries && !options.quiet) noteTimeSeriesSize(station->parameters, options.timeSeriesEvery);
  targets.hourlyFile = (newFolder / kHourlyName).string();
  targets.inputFiles = inputs;
  // Both folders are kept: the files are written under the new one, while the user knows only the
  // directory that was asked for. Messages about a file therefore go through shownOutputPath with
  // these targets.
  targets.newFolder = newFolder.string();
  targets.outputFolder = directory;
  DayResults results;
  // Progress goes where messages go, and only to a terminal; the summary is the result.
  ProgressLine progress(stderr);
  std::vector<DayObserver*> shown;
  if (!options.quiet && isatty(fileno(stderr)) != 0) shown.push_back(&progress);
  // The results and the costs are filled in and read through pointers, so `results` and `resolved`
  // have to outlive this call. A status other than success is passed on as it is.
  const int status = runDayToFiles(*station, choice, targets, nullptr,
                                   {.results = &results, .costs = &resolved.cost, .outputs = shown}, stderr);
  if (status != kExitSuccess) return status;
  // The day has run to its end here, but its figures are tested before the result files are
  // written and before the folder is put in place, so a run with an impossible figure does not
  // replace earlier outputs.
  if (auto figure = unsoundFigure(results))
    return failRun(resolved.fileName + ": " + *figure +
                   ", which no physical day gives; no output was written.");
  RunRecord record{options.stationFile, options.settings, {}};
  // Notes are kept with the results, so that they can be read there even when --quiet kept them
  // off the terminal.
  for (const StationProblem& problem : resolved.problems)
    if (problem.severity == Severity::note) record.notes.push_back(problemLine(problem));
  if (auto failed = writeResultFiles(newFolder, results, record))
    return failRun(shownOutputPath(targets, *failed) + " could not be written completely.");
  if (auto problem = folder.replace()) return failRun(*problem);
  if (!options.quiet) {
    std::fputs(formatSummaryTable(results).c_str(), stdout);
    std::printf("Outputs: %s\n", directory.c_str());
  }
  // Judged after the outputs are in place and the summary is printed: a day that fails its verdict
  // is still a completed run whose files can be read. Only the exit status differs, and only when
  // the option asks for it.
  if (options.failOnVerdict && !judgeDay(results.summary).passed) return kExitVerdictFailed;
  return kExitSuccess;
}

// A refused station gives its problems on standard error and no listing. Otherwise everything,
// notes included, goes to standard output, because the notes are part of the result of a check.
int checkCommand(const std::string& stationFile, const std::vector<std::string>& settings) {
  const ResolvedStation resolved = resolveStation(stationFile, settings);
  if (resolved.refused()) {
    printProblems(resolved, true);
    return kExitFailure;
  }
  printStation(resolved);
  int notes = 0;
  for (const StationProblem& problem : resolved.problems) {
    // The count is raised after the comparison, so the heading is printed before the first note
    // only, and not at all when there are none.
    if (notes++ == 0) std::printf("\nNotes:\n");
    std::printf("  %s\n", problemLine(problem).c_str());
  }
  // The joined text is a temporary that lives until the printf call ends, so its pointer is valid
  // there; it must not be kept in a variable. One note gives "; 1 note" and two give "; 2 notes".
  std::printf("\n%s: no problems%s\n", resolved.fileName.c_str(),
              notes == 0 ? "" : ("; " + std::to_string(notes) + (notes == 1 ? " note" : " notes")).c_str());
  return kExitSuccess;
}

// Reads 67 numbers by position and writes the same station as a keyed file. All checks, on the
// count, the demand profile and the output's name, come before anything is written, so a refused
// conversion leaves an existing output file alone.
int convertCommand(const std::string& parameterFile, const std::string& demandFile,
                   const std::string& outputFile) {
  const bool fromStandardInput = parameterFile == kStandardStream;
  const bool toStandardOutput = outputFile.empty() || outputFile == kStandardStream;
  const std::string name = fromStandardInput ? kStandardInputName : parameterFile;
  std::optional<std::string> text;
  std::string reason;
  // Both branches end in the same state: either `text` holds the input or `reason` says why it
  // does not, so one message serves both.
  if (fromStandardInput) {
    text = standardInputText(kParameterFileInput, reason);
  } else {
    InputProblem unreadable;
    text = readInputFile(parameterFile, kParameterFileInput, unreadable);
    if (!text) reason = inputProblemReason(unreadable);
  }
  if (!text) return failRun(name + ": cannot read the parameter file: " + reason);
  const ParameterValues values = readParameterValues(std::string_view(*text));
  if (values.count < kParameterCount)
    return failRun(name + ": holds " + std::to_string(values.count) +
                   " numbers; a parameter file gives all 67 parameters");
  // The profile and the parameter that asks for it have to agree in both directions. A missing
  // profile would leave the station without its demand, and a profile that is not read is refused
  // rather than ignored, since the user evidently expects it to count.
  const bool profile = takesProfileDemand(values);
  if (profile && demandFile.empty())
    return failRun(name +
                   ": parameter 8 (demand.source) takes the demand from a profile; name the profile with "
                   "--demand FILE");
  if (!profile && !demandFile.empty())
    return failRun("--demand " + demandFile + ": " + name +
                   " reads no demand profile (parameter 8, demand.source, is not 1)");

  // Writing the station file over one of its own inputs would destroy that input, so the output is
  // compared with both. Standard output, an unnamed profile and "-" have no file to compare and
  // are passed over.
  for (const auto& [input, what] :
       {std::pair{parameterFile, "parameter file"}, std::pair{demandFile, "demand profile"}})
    if (!toStandardOutput && !input.empty() && input != kStandardStream && nameOneFile(outputFile, input))
      return failRun("-o " + outputFile + " names the " + what + " " + input +
                     "; write the station file to another file");
  // The demand path is rewritten to be relative to the new station file's folder. For standard
  // output that folder is unknown, and the empty name keeps the path as it was given.
  const StationFileText converted =
      stationFileText(values, pathFromOutput(demandFile, toStandardOutput ? "" : outputFile), name);
  // All problems are listed, not just the first, and nothing is written when there is one.
  if (!converted.problems.empty()) {
    for (const std::string& problem : converted.problems)
      std::fprintf(stderr, "%s: %s\n", name.c_str(), problem.c_str());
    return kExitFailure;
  }
  if (toStandardOutput) {
    std::fputs(converted.text.c_str(), stdout);
    return kExitSuccess;
  }
  if (auto problem = writeOutputFile(outputFile, converted.text)) return failRun(*problem);
  return kExitSuccess;
}

namespace {

// The program's own commands; every other command word goes to the Python side.
const std::vector<std::string_view> kProgramCommands = {"run", "check", "convert", "fill"};

constexpr const char* kUsage =
    "Usage: h2station COMMAND [ARGUMENTS]...   (h2station --help lists the commands, with examples)\n"
    "       h2station [PATHS_FILE]             the positional form (default paths.txt)\n";

// Asks the Python side for its command lines each time it is called; an empty answer is shown as a
// note in the help, so the help works without the package too.
std::string helpFooter(const char* program) {
  std::string text = "Commands of the Python package:\n";
  const std::string lines = pythonCommandLines(program, kProgramCommands);
  text += lines.empty() ? "  (none: the h2station Python package cannot be imported)\n" : lines;
  text +=
      "\nExamples:\n"
      "  h2station run examples/gh2-delivery/station.toml     run a station; its outputs go to\n"
      "                                                       examples/gh2-delivery/station-out\n"
      "  h2station report examples/gh2-delivery/station-out   the run's report, in station-out/report/\n"
      "  h2station check station.toml --set banks.hp.count=3  every key with its value, unit and origin\n"
      "  h2station run station.toml --fail-on-verdict --quiet exit status 1 when the day fails its verdict\n"
      "  h2station sweep station.toml sweep.toml --out runs   one row per case in runs/sweep.csv\n"
      "  h2station capacity station.toml                      the largest demand.scale the station serves\n"
      "  h2station convert station.txt -o station.toml        a positional parameter file as a station file\n"
      "  h2station COMMAND --help                             the arguments of one command\n"
      "\nWithout a command, `h2station [PATHS_FILE]` runs the positional form: a paths file (default "
      "paths.txt) naming a 67-number parameter file, the demand profile, the outputs and the table "
      "directory; bare `h2station` runs it when the working directory holds paths.txt, and prints the usage "
      "otherwise.\n\nExit status: 0 success; 1 a day that failed its verdict, with --fail-on-verdict; 2 a "
      "command line, station or file that cannot be used, or a run that could not finish its files. The "
      "positional form gives 255 for any failure.";
  return text;
}

// Names the nearest option of `command` after a message about an argument it does not take.
void suggestOption(const CLI::App& command, int argc, char** argv) {
  // The candidates are views into these strings, so the list has to be complete before the views
  // are taken: a later push_back could move the strings and leave the views dangling. get_lnames
  // gives names without dashes, hence the "--" put in front.
  std::vector<std::string> names;
  for (const CLI::Option* option : command.get_options())
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
  const std::vector<std::string_view> candidates(names.begin(), names.end());
  // Starts at 2 because argv[0] is the program and argv[1] the command word.
  for (int i = 2; i < argc; ++i) {
    const std::string_view word(argv[i]);
    if (!word.starts_with("--")) continue;
    // Cuts a value given with "=": "--sett=a=b" is compared as "--sett". Without an "=", find
    // gives npos and the whole word is kept.
    const std::string_view name = word.substr(0, word.find('='));
    if (std::find(candidates.begin(), candidates.end(), name) != candidates.end()) continue;
    // Only the first unknown option with a near match is named; one with no match is passed over
    // in silence, as the parser has already reported the failure.
    if (const std::string_view near = nearestWord(name, candidates); !near.empty()) {
      std::fprintf(stderr, "h2station %s: %.*s is not an option; did you mean %.*s?\n",
                   command.get_name().c_str(), static_cast<int>(name.size()), name.data(),
                   static_cast<int>(near.size()), near.data());
      return;
    }
  }
}

int refuseStandardOutput(const char* command) {
  std::fprintf(stderr,
               "h2station %s --out -: the command writes a folder of files, not a stream; name a folder\n",
               command);
  return kExitUsage;
}

int runProgramCommand(int argc, char** argv);

// Standard output holds the results (the summary, the listing, a station file): flushed and closed
// here, a write to it that failed turns a success into a failed run.
int closeStandardOutput(int status) {
  // Cleared first and read straight after the flush, because ferror and fclose may change errno
  // and an older error would otherwise be given as the reason.
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  // The error flag stays set after an earlier write failed, even when the last flush has nothing
  // left to do and succeeds, so both are tested. fclose is tested too, since some errors appear
  // only when the file is closed.
  const bool written = std::ferror(stdout) == 0;
  const bool closed = std::fclose(stdout) == 0;
  if (flushed && written && closed) return status;
  std::fprintf(stderr, "h2station: standard output could not be written completely%s%s.\n",
               error != 0 ? ": " : "", error != 0 ? std::strerror(error) : "");
  // A failure keeps its own status; only a success is changed. Nothing may be printed to standard
  // output after this call.
  return status == kExitSuccess ? kExitFailure : status;
}

// Declared here because runCommandLine, which has to be visible outside this file, calls it before
// its definition further down.
int dispatchCommandLine(int argc, char** argv);

}  // namespace

int runCommandLine(int argc, char** argv) {
  // An exception ends the command with one line, after the unwinding has removed what it had begun
  // (temporary files, the new folder).
  int status = kExitFailure;
  // `status` starts as a failure, so both handlers only have to print. bad_alloc comes first
  // because it is derived from std::exception, and its message is a fixed text that needs no
  // memory of its own to build.
  try {
    status = dispatchCommandLine(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("h2station: out of memory: the command needs more memory than the process may have.\n",
               stderr);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "h2station: the command failed: %s\n", error.what());
  }
  return closeStandardOutput(status);
}

namespace {

int dispatchCommandLine(int argc, char** argv) {
  // Done before any file is opened: the system gives out the lowest free descriptor, so with
  // standard output or error closed at the start, an output file could take that number and
  // receive the messages.
  if (!makeStandardDescriptorsValid()) return kExitFailure;
  if (const std::string problem = sweepIsaSettingProblem(); !problem.empty()) {
    std::fprintf(stderr, "h2station: %s\n", problem.c_str());
    return kExitUsage;
  }
  // Passed to the file tests below so that they report trouble here instead of throwing. Its value
  // is not read: a path that cannot be examined has a type other than not_found and so counts as
  // present.
  std::error_code error;
  if (argc < 2) {
    // The positional form reads paths.txt of the working directory; without one there, the usage.
    if (fs::symlink_status("paths.txt", error).type() != fs::file_type::not_found)
      return runFromCommandLine(argc, argv);
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  const std::string_view first(argv[1]);
  // The program's own words win over a file of the same name: with a file called run in the
  // working directory, `h2station run` is still the command. The Python commands further down give
  // way to an existing file instead.
  const bool own =
      std::find(kProgramCommands.begin(), kProgramCommands.end(), first) != kProgramCommands.end() ||
      first == "-h" || first == "--help" || first == "--version";
  if (own) {
    const int status = runProgramCommand(argc, argv);
    // A command's kExitFailure is reported as kExitUsage, one status for input that cannot be used
    // and for a run that did not finish, as the help describes. The positional form below returns
    // its status unchanged.
    return status == kExitFailure ? kExitUsage : status;
  }
  // A word that names no file may be a command of the Python side.
  const bool named = fs::symlink_status(argv[1], error).type() != fs::file_type::not_found;
  // An empty result from runPythonCommand means that it did not take the word as a command, and
  // control falls through to the positional form, which treats the word as a paths file.
  if (!named && isCommandWord(first))
    if (const std::optional<int> status =
            runPythonCommand(argv[0], std::vector<std::string>(argv + 1, argv + argc), kProgramCommands))
      return *status;
  // The words offered below on a failure are written out there and not taken from
  // kProgramCommands, so a new command has to be added to both to be suggested.
  const int status = runFromCommandLine(argc, argv);
  // A paths file that is not there but whose name is near a command's was most likely the command.
  if (status != kExitSuccess && !fs::exists(argv[1], error))
    if (const std::string_view near =
            nearestWord(argv[1], {"run", "check", "convert", "fill", "--help", "--version"});
        !near.empty())
      std::fprintf(stderr,
                   "h2station: %s is not a command; did you mean %.*s? (h2station --help lists them)\n",
                   argv[1], static_cast<int>(near.size()), near.data());
  return status;
}

// Describes the four commands to CLI11, parses once and calls the chosen one. The options are
// bound by reference to the local variables below, which parse fills in; they have to stay alive
// until then, and they hold nothing from the command line before it.
int runProgramCommand(int argc, char** argv) {
  CLI::App app{"h2station " H2STATION_VERSION
               ": simulates a hydrogen refuelling station in one-second steps, over a day or a run of days.",
               "h2station"};
  app.set_version_flag("--version", "h2station " H2STATION_VERSION "\nwall sweeps: " +
                                        std::string(sweepIsaName(processSweepIsa())));
  // Exactly one command has to be given, and the end of the function builds on that: when neither
  // run, check nor fill was parsed, it was convert.
  app.require_subcommand(1);
  app.get_formatter()->label("SUBCOMMAND", "COMMAND");
  const char* program = argv[0];
  // Given as a function and not as a text, so the Python side is asked for its commands only when
  // the help is shown and not on each run.
  app.footer([program] { return helpFooter(program); });

  RunOptions run;
  CLI::App* runApp = app.add_subcommand("run", "Check a station file and run its day.");
  runApp->add_option("STATION", run.stationFile, "The station file (TOML); - reads it from standard input.")
      ->required();
  runApp->add_option(
      "--out", run.outputDirectory,
      "The folder of the outputs timeseries.csv, hourly.csv, fills.csv, events.csv, "
      "energy.csv, summary.json and summary.txt (default: the folder <station name>-out beside "
      "the station file; required for a station from standard input).");
  // take_all keeps the value of every --set when the option is repeated, instead of only one of
  // them.
  runApp->add_option("--set", run.settings, "Sets a key of the station file, e.g. --set banks.hp.count=3.")
      ->type_name("KEY=VALUE")
      ->take_all();
  runApp->add_flag("--quiet", run.quiet, "Print nothing on success.");
  runApp->add_flag("--fail-on-verdict", run.failOnVerdict,
                   "Exit with status 1 when the day (or a day of the run) fails its verdict.");
  // Kept in a variable so that --no-timeseries can exclude it. The range starts at 1, so the 0
  // that noteTimeSeriesSize reads as no fixed interval cannot be typed.
  CLI::Option* every =
      runApp
          ->add_option("--timeseries-every", run.timeSeriesEvery,
                       "A time-series row every S seconds: the mean of each state over the interval, the "
                       "last value of totals and counts (default: a row each second of a fill, every 20 s "
                       "otherwise).")
          ->type_name("S")
          ->check(CLI::Range(1.0, 1e9));
  // The flag is the negation of run.timeSeries, which is set from it after parsing.
  bool noTimeSeries = false;
  runApp
      ->add_flag("--no-timeseries", noTimeSeries,
                 "Run without the time series: every other output is written as with it.")
      ->excludes(every);

  std::string checkFile;
  std::vector<std::string> checkSettings;
  CLI::App* checkApp = app.add_subcommand(
      "check", "Check a station file and list every key with its value, unit and origin, then the notes.");
  checkApp->add_option("STATION", checkFile, "The station file (TOML); - reads it from standard input.")
      ->required();
  checkApp->add_option("--set", checkSettings, "Sets a key of the station file, e.g. --set banks.hp.count=3.")
      ->type_name("KEY=VALUE")
      ->take_all();

  std::string parameterFile, demandFile, outputFile;
  CLI::App* convertApp =
      app.add_subcommand("convert", "Write the station file of a positional parameter file.");
  convertApp
      ->add_option("PARAMETER_FILE", parameterFile,
                   "The parameter file (67 numbers by position); - reads it from standard input.")
      ->required();
  convertApp->add_option("--demand", demandFile,
                         "The demand profile of a parameter file in profile mode (parameter 8 = 1).");
  convertApp->add_option("-o,--output", outputFile,
                         "The station file to write (default, and for -: standard output).");

  FillOptions fill;
  CLI::App* fillApp = app.add_subcommand(
      "fill",
      "Fill one tank from an inlet, or empty it through an outlet (a fill file, TOML), and write "
      "fill.csv and summary.json.");
  fillApp->add_option("FILL", fill.fillFile, "The fill file (TOML).")->required();
  fillApp->add_option("--out", fill.outputDirectory,
                      "The folder of fill.csv and summary.json (default: the folder <fill name>-out beside "
                      "the fill file).");
  fillApp
      ->add_option("--set", fill.settings,
                   "Sets a key of the fill file, e.g. --set tank.layers.2.density_kg_per_m3=1500.")
      ->type_name("KEY=VALUE")
      ->take_all();
  fillApp->add_flag("--quiet", fill.quiet, "Print nothing on success.");

  for (CLI::App* command : {runApp, checkApp, convertApp, fillApp}) command->group("Commands");
  // CLI11 also leaves parse by an exception for --help and --version; app.exit prints what is due
  // and gives 0 for these, so they end as a success and not as a usage error.
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error);
    if (status == 0) return kExitSuccess;
    // Only a command that was recognised can have its options compared, so a failure before that
    // point brings no suggestion.
    for (const CLI::App* command : {runApp, checkApp, convertApp, fillApp})
      if (command->parsed()) suggestOption(*command, argc, argv);
    return kExitUsage;
  }
  // "-" as an output folder is refused for run and fill, which write several files, while convert
  // takes it as standard output because it writes a single text.
  run.timeSeries = !noTimeSeries;
  if (runApp->parsed())
    return run.outputDirectory == kStandardStream ? refuseStandardOutput("run") : runCommand(run);
  if (checkApp->parsed()) return checkCommand(checkFile, checkSettings);
  if (fillApp->parsed())
    return fill.outputDirectory == kStandardStream ? refuseStandardOutput("fill") : fillCommand(fill);
  return convertCommand(parameterFile, demandFile, outputFile);
}

}  // namespace

}  // namespace h2station

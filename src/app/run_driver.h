// The program's front door: reads the paths file, the parameter file and the property tables, and
// runs the one form of the day that the parameters select.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "day/results.h"
#include "io/output_files.h"
#include "station/station.h"

namespace h2station {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 255;  // the status of a run that could not start or finish its files

enum class DayFormChoice { none, base, booster, trailerGroups, boosterTrailerGroups };

// The form of the day that the variant selector, the supply mode and the swap form select.
DayFormChoice chooseDayForm(const StationParameters& parameters);

// The day form of a choice; none for `none`, which runs no day.
std::optional<DayForm> dayFormOf(DayFormChoice choice);

// Runs the chosen form of the day of a station whose parameters, properties, demand and output streams
// are in place, with the observer (see runDay). Returns the set-up message, if any; `none` runs nothing.
std::optional<std::string> runDayForm(Station& station, DayFormChoice choice,
                                      const DayObserver& observer = {});

// Runs the chosen form of the day of a station whose parameters, properties and demand are in place,
// writing its time-series and hourly files. Outputs that name one of `targets.inputFiles` or each
// other are refused; a set-up problem or a failed write is reported in one line on `messages` and
// leaves no output file (an earlier file of an output's name is left as it was). The observer, when
// given, collects the day's results and shows its progress line (see runDay). Returns the process exit
// status.
int runDayToFiles(Station& station, DayFormChoice choice, const OutputTargets& targets, std::FILE* console,
                  const DayObserver& observer = {}, std::FILE* messages = stdout);

// Runs one station from the paths file `pathsFileName`, showing progress on `console` (may be null).
// Returns the process exit status.
int runStation(const std::string& pathsFileName, std::FILE* console);

// `main` without the process: the first argument names the paths file ("paths.txt" by default).
int runFromCommandLine(int argc, char** argv);

}  // namespace h2station

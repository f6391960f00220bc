// The program's front door: reads the paths file, the parameter file and the property tables, and
// runs the one form of the day that the parameters select.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "app/run_assembly.h"
#include "day/day_form.h"
#include "io/output_files.h"
#include "station/station.h"

namespace h2station {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 255;  // the status of a run that could not start or finish its files

// Runs the chosen form of the day (every day of the run) of a station whose parameters, properties and
// demand are in place, writing its time-series and hourly files, with the progress display on `console`
// (may be null). Outputs that name one of `targets.inputFiles` or each other are refused; a set-up
// problem or a failed write is reported in one line on `messages` and leaves no output file (an earlier
// file of an output's name is left as it was). The recording's outputs (a progress line) watch
// the day after the files' own, and the results, priced, after them (runAssembled). Returns the process
// exit status.
int runDayToFiles(Station& station, DayFormChoice choice, const OutputTargets& targets, std::FILE* console,
                  const RunRecording& recording = {}, std::FILE* messages = stdout);

// Runs one station from the paths file `pathsFileName`, showing progress on `console` (may be null).
// Returns the process exit status.
int runStation(const std::string& pathsFileName, std::FILE* console);

// `main` without the process: the first argument names the paths file ("paths.txt" by default).
int runFromCommandLine(int argc, char** argv);

}  // namespace h2station

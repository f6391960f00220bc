// The command line of h2station:
//
//   h2station run STATION.toml [--out DIR] [--set KEY=VALUE]... [--quiet] [--fail-on-verdict]
//   h2station check STATION.toml [--set KEY=VALUE]...
//   h2station convert PARAMETER_FILE [--demand FILE] [-o STATION.toml]
//   h2station fill FILL.toml [--out DIR] [--set KEY=VALUE]... [--quiet]
//   h2station WORD ...         a command of the Python package (report, sweep, ...; python_commands.h)
//   h2station --help | COMMAND --help | --version
//   h2station [PATHS_FILE]     the positional form: a paths file naming a 67-number parameter file;
//                              bare `h2station` runs it only where paths.txt is, else prints the usage
//
// A STATION or PARAMETER_FILE of "-" is standard input, an output of "-" standard output. Results go
// to standard output; problems, notes and progress to standard error.
//
// When the first argument is not a command or one of the options above, the command line is the
// positional form, which behaves exactly as it always has; when its paths file is missing and its
// name is near a command's, standard error also suggests the command.
//
// Exit statuses of the commands: 0 success; 1 a day that failed its verdict with --fail-on-verdict;
// 2 a command line that cannot be used, a station refused by its checks, an input that cannot be
// read, or a run that could not start or finish its files. The positional form keeps 255 for any
// failure.
#pragma once

#include <string>
#include <vector>

namespace h2station {

inline constexpr int kExitVerdictFailed = 1;  // with --fail-on-verdict
inline constexpr int kExitUsage = 2;

struct RunOptions {
  std::string stationFile;
  std::string outputDirectory;        // empty: <station directory>/<station name>-out
  std::vector<std::string> settings;  // KEY=VALUE
  bool quiet = false;
  bool timeSeries = true;        // false: the day runs without its time series
  bool failOnVerdict = false;    // a day that fails its verdict gives kExitVerdictFailed
  double timeSeriesEvery = 0.0;  // above 0: a time-series row every so many seconds (means over each)
};

// The folder of the outputs of a station file that names none: "examples/a/station.toml" gives
// "examples/a/station-out".
std::string defaultOutputDirectory(const std::string& stationFile);

// `run`: checks the station, runs its day and writes timeseries.csv and hourly.csv (headed by the
// columns' names, "hp1_pressure_mpa") and the results into the output folder. A time series that would
// pass kMostTimeSeriesBytes ends there, with a note, and the run goes on; a note before the run says
// when it may. Problems go to standard error; without `quiet`, the notes and (on a terminal) the progress
// line too, and the summary table and where the outputs are to standard output. A failed run leaves
// neither output file in the folder, not even an earlier one. A station from standard input needs an
// output folder (status kExitUsage without).
int runCommand(const RunOptions& options);

// `check`: checks the station and lists it whole on standard output: every key with its value, its
// unit and where it came from, then the notes. Problems go to standard error.
int checkCommand(const std::string& stationFile, const std::vector<std::string>& settings);

// `convert`: the station file of a positional parameter file, written to `outputFile` (standard output
// when empty). `demandFile` names the demand profile of a parameter file in profile mode; the station
// file refers to it by its path relative to the output file (as given when written to standard
// output). Refuses, writing nothing, a parameter file of fewer than 67 numbers and any value that the
// station file cannot express.
int convertCommand(const std::string& parameterFile, const std::string& demandFile,
                   const std::string& outputFile);

struct FillOptions {
  std::string fillFile;
  std::string outputDirectory;        // empty: <fill directory>/<fill name>-out
  std::vector<std::string> settings;  // KEY=VALUE
  bool quiet = false;
};

// `fill`: checks the fill file, fills its tank and writes fill.csv and summary.json into the output
// folder, which is replaced whole as `run` replaces its own (a folder of only these two files). Problems
// go to standard error; without `quiet`, the peak and final state and the folder go to standard output.
int fillCommand(const FillOptions& options);

// `main` without the process.
int runCommandLine(int argc, char** argv);

}  // namespace h2station

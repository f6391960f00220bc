// Runs the program itself in a scratch directory: the paths file of a run, its standard output and its
// exit status.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/scratch_directory.h"
#include "support/test_station.h"

namespace h2station::testing {

inline const std::string kCommittedTableDirectory = std::string(H2STATION_SOURCE_DIR) + "/data/hydrogen/";

struct ProgramRun {
  int status;
  std::string output;  // standard output
  std::string errors;  // standard error
};

// The files in which runProgram keeps the program's standard output and error.
inline bool isCapturedOutput(const std::filesystem::path& file) {
  return file.filename() == "stdout.txt" || file.filename() == "stderr.txt";
}

// Runs the program in `directory` with the command-line arguments `arguments` (already quoted), after
// the shell commands `shellSetup`. A run that hangs is ended after `seconds` (status 124) and fails its
// test.
inline ProgramRun runProgram(const ScratchDirectory& directory, const std::string& arguments,
                             const std::string& shellSetup = "", int seconds = 60) {
  const std::string command = "cd '" + directory.root.string() + "' && { " + shellSetup + " timeout " +
                              std::to_string(seconds) + " '" + H2STATION_BINARY + "' " + arguments + " > '" +
                              directory.path("stdout.txt") + "' 2> '" + directory.path("stderr.txt") + "'; }";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(directory.path("stdout.txt")),
          readFile(directory.path("stderr.txt"))};
}

// A run directory whose paths file names the banks-only example station, the committed tables and two
// outputs.
struct RunSetup : ScratchDirectory {
  std::string parameterFile = write("station.txt", exampleText("bank-only"));
  std::string demandProfileFile = path("profile.csv");
  std::string timeSeriesFile = path("timeseries.csv");
  std::string tableDirectory = kCommittedTableDirectory;
  std::string hourlyFile = path("hourly.csv");

  std::string writePaths(const std::string& name = "paths.txt") const {
    return write(name, parameterFile + "\n" + demandProfileFile + "\n" + timeSeriesFile + "\n" +
                           tableDirectory + "\n" + hourlyFile + "\n");
  }
  bool anyOutput() const {
    return std::filesystem::exists(timeSeriesFile) || std::filesystem::exists(hourlyFile);
  }
  // A temporary output file left in the run directory.
  bool anyTemporaryFile() const {
    for (const auto& entry : std::filesystem::directory_iterator(root))
      if (entry.path().filename().string().starts_with(".")) return true;
    return false;
  }
};

}  // namespace h2station::testing

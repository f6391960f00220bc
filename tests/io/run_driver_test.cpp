// The run: the choice of the form of the day, and the program's messages, exit status and output files
// when an input or output cannot be used.
#include "io/run_driver.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "day/demand_schedule.h"
#include "parameters/station_parameters.h"
#include "station/station.h"
#include "support/scratch_directory.h"
#include "support/test_station.h"

namespace h2station {
namespace {

namespace fs = std::filesystem;

const std::string kSourceDirectory = H2STATION_SOURCE_DIR;
const std::string kTableDirectory = kSourceDirectory + "/data/hydrogen/";
// The text that follows the file's name on standard output. It starts with a space and ends with
// the line end, so name plus this constant is the whole output and a comparison with it also rules
// out a second line.
const std::string kMissingFileMessage =
    " The file can not be found. Please check the file location and name.\n";

// Swap form 0 matters only together with trailer swap: it then gives the trailer-group form of the
// variant, while 1, -1 or another supply mode gives the plain form. Selector 0 leads to the base
// forms and 1 to the booster forms; for 2 and -1 the result is none, whatever the other two fields
// hold.
TEST(ChooseDayForm, FollowsVariantSelectorSupplyModeAndSwapForm) {
  const struct {
    int variantSelector;
    SupplyMode supplyMode;
    int swapForm;
    DayFormChoice expected;
  } cases[] = {
      {0, SupplyMode::trailerSwap, 0, DayFormChoice::trailerGroups},
      {0, SupplyMode::trailerSwap, 1, DayFormChoice::base},
      {0, SupplyMode::trailerSwap, -1, DayFormChoice::base},
      {0, SupplyMode::gasDelivery, 0, DayFormChoice::base},
      {0, SupplyMode::pipeline, 1, DayFormChoice::base},
      {1, SupplyMode::trailerSwap, 0, DayFormChoice::boosterTrailerGroups},
      {1, SupplyMode::trailerSwap, 1, DayFormChoice::booster},
      {1, SupplyMode::onSiteProduction, 0, DayFormChoice::booster},
      {2, SupplyMode::trailerSwap, 0, DayFormChoice::none},
      {2, SupplyMode::gasDelivery, 1, DayFormChoice::none},
      {-1, SupplyMode::trailerSwap, 0, DayFormChoice::none},
  };
  for (const auto& c : cases) {
    // A fresh set for each row, so the fields not assigned here keep their defaults and nothing
    // carries over from the row before.
    StationParameters p;
    p.variantSelector = c.variantSelector;
    p.supplyMode = c.supplyMode;
    p.swapForm = c.swapForm;
    EXPECT_EQ(chooseDayForm(p), c.expected) << "variant " << c.variantSelector << ", mode "
                                            << static_cast<int>(c.supplyMode) << ", swap form " << c.swapForm;
  }
  // A file of two numbers leaves the swap form different from 0.
  EXPECT_EQ(chooseDayForm(testing::parametersFromText("3\n1\n")), DayFormChoice::base);
}

// The changes are keyed by parameter name, such as "form" or "demand.source"; without any, the
// text is the plain bank-only example.
std::string exampleStationText(const testing::ParameterChanges& changes = {}) {
  return testing::exampleText("bank-only", changes);
}

struct ProgramRun {
  // The exit status from 0 to 255, or -1 when the shell itself did not exit normally; -1 can not
  // be mistaken for a status of the program.
  int status;
  std::string output;  // standard output
};

// Runs the program in `directory` with the command-line arguments `arguments` (already quoted), after
// the shell commands `shellSetup`.
ProgramRun runProgram(const testing::ScratchDirectory& directory, const std::string& arguments,
                      const std::string& shellSetup = "") {
  // The braces tie setup and program together behind the `&&`, so neither runs if the directory
  // can not be entered. `shellSetup` has to end with its own semicolon, because the program's name
  // follows it directly. It changes the shell started here and what that shell runs, not the test
  // process. Paths stand in single quotes, so blanks in them are harmless but a single quote is
  // not.
  const std::string command = "cd '" + directory.root.string() + "' && { " + shellSetup + " '" +
                              H2STATION_BINARY + "' " + arguments + " > '" + directory.path("stdout.txt") +
                              "' 2>/dev/null; }";
  const int status = std::system(command.c_str());
  // std::system returns a wait status, not an exit status, so it has to be taken apart before it
  // can be compared with 255.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testing::readFile(directory.path("stdout.txt"))};
}

// A run directory whose paths file names the example station, the committed tables and two outputs.
struct RunSetup : testing::ScratchDirectory {
  // The initialisers run in the order of declaration, after the base has made the directory, so
  // the station file exists as soon as the setup does. The paths file does not: it is written only
  // by writePaths().
  std::string parameterFile = write("station.txt", exampleStationText());
  // Only the name is set here. A test whose station reads the profile has to write the file
  // itself.
  std::string demandProfileFile = path("profile.csv");
  std::string timeSeriesFile = path("timeseries.csv");
  std::string tableDirectory = kTableDirectory;
  std::string hourlyFile = path("hourly.csv");

  // Takes the fields as they are at the moment of the call: a test that changes one of them has to
  // call this afterwards, and a second call replaces the first file. The order of the five lines
  // is the order in which the program reads them.
  std::string writePaths(const std::string& name = "paths.txt") const {
    return write(name, parameterFile + "\n" + demandProfileFile + "\n" + timeSeriesFile + "\n" +
                           tableDirectory + "\n" + hourlyFile + "\n");
  }
  // True when at least one of the two is there, so a false result shows that neither was left
  // behind.
  bool anyOutput() const { return fs::exists(timeSeriesFile) || fs::exists(hourlyFile); }
};

TEST(RunStation, AMissingParameterFileEndsTheRunWithItsOneLine) {
  RunSetup run;
  run.parameterFile = run.path("no such station.txt");
  run.writePaths();
  // An hourly file from before stands in for earlier results. It must still hold its text
  // afterwards, which shows that the run ends before it opens or empties an output.
  run.write("hourly.csv", "an earlier run\n");
  const ProgramRun program = runProgram(run, "paths.txt");
  EXPECT_EQ(program.status, 255);
  EXPECT_EQ(program.output, run.parameterFile + kMissingFileMessage);
  EXPECT_FALSE(fs::exists(run.timeSeriesFile));
  EXPECT_EQ(testing::readFile(run.hourlyFile), "an earlier run\n");
}

TEST(RunStation, AnUnknownVariantSelectorSaysNoDayWasSimulatedAndFails) {
  // The neighbours of the two valid values 0 and 1, one on each side.
  for (const double form : {2.0, -1.0}) {
    RunSetup run;
    // Written over the station file of the setup under the same name, so the paths file needs no
    // other entry.
    run.write("station.txt", exampleStationText({{"form", form}}));
    run.writePaths();
    const ProgramRun program = runProgram(run, "paths.txt");
    EXPECT_EQ(program.status, 255);
    // The value is given as a whole number, 2 and not 2.0, after the number and the name of the
    // parameter.
    EXPECT_EQ(program.output, run.parameterFile + ": parameter 7 (form) is " + (form > 0 ? "2" : "-1") +
                                  "; it must be 0 (base) or 1 (booster): no day was simulated.\n");
    EXPECT_FALSE(run.anyOutput());
  }
}

TEST(RunStation, UnusableInputsGiveOneLineNamingTheFile) {
  // Each row starts from a setup that is in order and spoils one thing in `prepare`; `named` then
  // gives the name the message has to begin with. The lambdas capture nothing, which is what lets
  // them be stored as plain function pointers.
  const struct {
    const char* name;
    void (*prepare)(RunSetup&);
    std::string (*named)(const RunSetup&);
  } cases[] = {
      {"paths file missing", [](RunSetup& run) { fs::remove(run.path("paths.txt")); },
       [](const RunSetup&) { return std::string("paths.txt"); }},
      {"paths file with four paths",
       [](RunSetup& run) { run.write("paths.txt", run.parameterFile + "\na\nb\nc\n\n"); },
       [](const RunSetup&) { return std::string("paths.txt"); }},
      {"table directory missing",
       [](RunSetup& run) {
         // The changed field reaches the program only through the second writePaths().
         run.tableDirectory = run.path("no tables/");
         run.writePaths();
       },
       [](const RunSetup& run) { return run.tableDirectory + "Darray.csv"; }},
      {"table with too few rows",
       [](RunSetup& run) {
         // The other three tables are links to the committed ones, so the short Earray.csv is the
         // only table with something to report.
         fs::create_directories(run.path("tables"));
         for (const char* name : {"Darray.csv", "Tarray.csv", "Parray.csv"})
           fs::create_symlink(kTableDirectory + name, run.path("tables/") + name);
         // A header and two rows: the file can be opened and read, and it is the number of rows
         // that is refused.
         run.write("tables/Earray.csv", "P_MPa,T200\n0.0, 0\n0.1, 1\n");
         run.tableDirectory = run.path("tables/");
         run.writePaths();
       },
       [](const RunSetup& run) { return run.tableDirectory + "Earray.csv"; }},
      {"demand profile missing in profile mode 1",
       [](RunSetup& run) {
         // Source 1 makes the run read the demand profile, which the setup names but does not
         // write.
         run.write("station.txt", exampleStationText({{"demand.source", 1}}));
         run.writePaths();
       },
       [](const RunSetup& run) { return run.demandProfileFile; }},
      {"time-series file in a missing directory",
       [](RunSetup& run) {
         // The folder is not created by the run, so the file can not be opened. The hourly file
         // has a usable path here and still must not exist afterwards.
         run.timeSeriesFile = run.path("no dir/timeseries.csv");
         run.writePaths();
       },
       [](const RunSetup& run) { return run.timeSeriesFile; }},
      {"hourly file in a missing directory",
       [](RunSetup& run) {
         // The reverse of the row before: now the time-series path is the usable one, and that
         // file must not stay behind.
         run.hourlyFile = run.path("no dir/hourly.csv");
         run.writePaths();
       },
       [](const RunSetup& run) { return run.hourlyFile; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunSetup run;
    // Comes before `prepare`, so a row that removes or overwrites the paths file has one to work
    // on, and a row that changes a field replaces it.
    run.writePaths();
    c.prepare(run);
    const ProgramRun program = runProgram(run, "paths.txt");
    EXPECT_EQ(program.status, 255);
    // Asked only after `prepare`, since several rows change the path that is expected in the
    // message.
    const std::string named = c.named(run);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // The added space keeps a longer file name from passing.
    EXPECT_EQ(program.output.rfind(named + " ", 0), 0u) << program.output;
    // The first line end is also the last character, so there is exactly one line. Empty output
    // would pass this comparison, because npos equals 0 - 1; the prefix test above is what rules
    // that out.
    EXPECT_EQ(program.output.find('\n'), program.output.size() - 1) << program.output;
    EXPECT_FALSE(run.anyOutput());
  }
}

TEST(RunStation, TakesThePathsFileFromTheFirstArgumentOrTheWorkingDirectory) {
  // Without an argument the name is paths.txt in the working directory; with two, the second is
  // ignored even though a file of that name exists.
  const struct {
    const char* arguments;
    const char* pathsFile;
  } cases[] = {{"", "paths.txt"}, {"other.txt", "other.txt"}, {"other.txt paths.txt", "other.txt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    RunSetup run;
    // Each paths file names a different missing parameter file, so the message tells which was read.
    for (const char* name : {"paths.txt", "other.txt"})
      run.write(name, std::string("from-") + name + "\na\nb\nc\nd\n");
    const ProgramRun program = runProgram(run, c.arguments);
    EXPECT_EQ(program.status, 255);
    EXPECT_EQ(program.output, std::string("from-") + c.pathsFile + kMissingFileMessage);
  }
}

TEST(RunStation, AFailedWriteGivesAFailureStatusAndLeavesNoOutput) {
  // A day without vehicles, run with files limited to 200 kB: the progress display fits on standard
  // output, the time-series file does not.
  RunSetup run;
  // Source 1 with a profile that has only its header line gives the day without vehicles.
  run.write("station.txt", exampleStationText({{"demand.source", 1}}));
  run.write("profile.csv", "hour,kg\n");
  run.writePaths();
  // The limit counts blocks of 512 bytes: 400 × 512 = 204800 bytes. Going over it normally raises
  // SIGXFSZ, which would kill the program; the empty trap makes the signal ignored, the program
  // inherits that, and the write fails with an error it can report.
  const ProgramRun program = runProgram(run, "paths.txt", "trap '' XFSZ; ulimit -f 400;");
  EXPECT_EQ(program.status, 255);
  EXPECT_EQ(program.output.find('\x1b'), std::string::npos);  // no screen control when not on a terminal
  // The line end in front shows that the message starts a line of its own and is not stuck to the
  // end of the progress display.
  EXPECT_NE(program.output.find("\n" + run.timeSeriesFile + " "), std::string::npos);
  // Starts at the last mention of the file and finds the next line end as the final character, so
  // the message is the last thing printed.
  EXPECT_EQ(program.output.find('\n', program.output.rfind(run.timeSeriesFile)), program.output.size() - 1);
  // Neither the part of the time series already written nor an hourly file may remain.
  EXPECT_FALSE(run.anyOutput());
}

}  // namespace
}  // namespace h2station

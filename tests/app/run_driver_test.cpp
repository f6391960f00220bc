// The run: the choice of the form of the day, and the program's messages, exit status and output files
// when an input or output cannot be used.
#include "app/run_driver.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "day/vehicle_schedule.h"
#include "parameters/station_parameters.h"
#include "station/station.h"
#include "support/program_run.h"
#include "support/scratch_directory.h"
#include "support/test_station.h"

namespace h2station {
namespace {

namespace fs = std::filesystem;

// Checks the choice of the day form by direct calls, and everything else by running the program on
// files laid out in a RunSetup. A test of the program writes its inputs, changes path members
// where the case needs it, calls writePaths so that paths.txt names them, and only then calls
// runProgram. It judges the run by the exit status, the exact output text and the files that
// remain. The order matters: a path member changed after writePaths needs another call before the
// run.
const std::string kSourceDirectory = H2STATION_SOURCE_DIR;
// Table names are appended to this without a separator, so the final slash is needed.
const std::string kTableDirectory = kSourceDirectory + "/data/hydrogen/";
// Follows the path directly, hence the leading space. Tests compare the whole output with path
// plus message, so an extra line before or after it fails them.
const std::string kMissingFileMessage =
    " The file can not be found. Please check the file location and name.\n";

// The swap form counts only for trailerSwap, where 0 selects the trailer-group form and the other
// values tried, 1 and -1, the plain one. Variant 0 leads to the base forms and 1 to the booster
// forms; 2 and -1 give none whatever the supply mode.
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
      {0, SupplyMode::gh2Delivery, 0, DayFormChoice::base},
      {0, SupplyMode::pipeline, 1, DayFormChoice::base},
      {1, SupplyMode::trailerSwap, 0, DayFormChoice::boosterTrailerGroups},
      {1, SupplyMode::trailerSwap, 1, DayFormChoice::booster},
      {1, SupplyMode::onsiteProduction, 0, DayFormChoice::booster},
      {2, SupplyMode::trailerSwap, 0, DayFormChoice::none},
      {2, SupplyMode::gh2Delivery, 1, DayFormChoice::none},
      {-1, SupplyMode::trailerSwap, 0, DayFormChoice::none},
  };
  for (const auto& c : cases) {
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

// Changes are keyed by parameter name, so {{"demand.source", 1}} replaces that one value and the
// rest of the example stays usable.
std::string exampleStationText(const testing::ParameterChanges& changes = {}) {
  return testing::exampleText("bank-only", changes);
}

using testing::ProgramRun;
using testing::runProgram;
using testing::RunSetup;

TEST(RunStation, AMissingParameterFileEndsTheRunWithItsOneLine) {
  RunSetup run;
  run.parameterFile = run.path("no such station.txt");
  run.writePaths();
  // Stands for the result of an earlier run. A run that fails on its inputs must leave it as it
  // was, which the last check confirms by content and not just by existence.
  run.write("hourly.csv", "an earlier run\n");
  const ProgramRun program = runProgram(run, "paths.txt");
  // A process status keeps only the low eight bits of the exit code, so -1 would show here as 255.
  EXPECT_EQ(program.status, 255);
  EXPECT_EQ(program.output, run.parameterFile + kMissingFileMessage);
  EXPECT_FALSE(fs::exists(run.timeSeriesFile));
  EXPECT_EQ(testing::readFile(run.hourlyFile), "an earlier run\n");
}

TEST(RunStation, AnUnknownVariantSelectorSaysNoDayWasSimulatedAndFails) {
  // One value above and one below the accepted 0 and 1. They are given as doubles, but the message
  // must show them as whole numbers, "2" and "-1".
  for (const double form : {2.0, -1.0}) {
    RunSetup run;
    run.write("station.txt", exampleStationText({{"form", form}}));
    run.writePaths();
    const ProgramRun program = runProgram(run, "paths.txt");
    EXPECT_EQ(program.status, 255);
    EXPECT_EQ(program.output, run.parameterFile + ": parameter 7 (form) is " + (form > 0 ? "2" : "-1") +
                                  "; it must be 0 (base) or 1 (booster): no day was simulated.\n");
    EXPECT_FALSE(run.anyOutput());
  }
}

TEST(RunStation, UnusableInputsGiveOneLineNamingTheFile) {
  // Each case starts from a usable setup and spoils one thing. The expected path is a function
  // rather than a string because prepare may change the member it is read from.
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
         // The paths file already names the good folder, so it has to be written again after the
         // member changes.
         run.tableDirectory = run.path("no tables/");
         run.writePaths();
       },
       [](const RunSetup& run) { return run.tableDirectory + "Darray.csv"; }},
      {"table with too few rows",
       [](RunSetup& run) {
         // Three tables are links to the real ones, so only Earray.csv, with its two data rows,
         // can be the cause of the refusal.
         fs::create_directories(run.path("tables"));
         for (const char* name : {"Darray.csv", "Tarray.csv", "Parray.csv"})
           fs::create_symlink(kTableDirectory + name, run.path("tables/") + name);
         run.write("tables/Earray.csv", "P_MPa,T200\n0.0, 0\n0.1, 1\n");
         run.tableDirectory = run.path("tables/");
         run.writePaths();
       },
       [](const RunSetup& run) { return run.tableDirectory + "Earray.csv"; }},
      {"demand profile missing in profile mode 1",
       [](RunSetup& run) {
         // Source 1 makes the run read the demand profile, which this setup has not written.
         run.write("station.txt", exampleStationText({{"demand.source", 1}}));
         run.writePaths();
       },
       [](const RunSetup& run) { return run.demandProfileFile; }},
      {"time-series file in a missing directory",
       [](RunSetup& run) {
         run.timeSeriesFile = run.path("no dir/timeseries.csv");
         run.writePaths();
       },
       [](const RunSetup& run) { return run.timeSeriesFile; }},
      {"hourly file in a missing directory",
       [](RunSetup& run) {
         // The time-series path is still usable here, so the check for no output also shows that a
         // failure on the second file leaves nothing of the first.
         run.hourlyFile = run.path("no dir/hourly.csv");
         run.writePaths();
       },
       [](const RunSetup& run) { return run.hourlyFile; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunSetup run;
    // Comes before prepare, because the first case removes the paths file and the second
    // overwrites it.
    run.writePaths();
    c.prepare(run);
    const ProgramRun program = runProgram(run, "paths.txt");
    EXPECT_EQ(program.status, 255);
    const std::string named = c.named(run);
    // A search that may match only at position 0 is a prefix test. The added space makes the whole
    // path match, not just the start of a longer one.
    EXPECT_EQ(program.output.rfind(named + " ", 0), 0u) << program.output;
    // The first line end must be the last character, so the output is exactly one line. Empty
    // output would pass this check alone, since both sides become npos; the prefix check above
    // catches it.
    EXPECT_EQ(program.output.find('\n'), program.output.size() - 1) << program.output;
    EXPECT_FALSE(run.anyOutput());
  }
}

TEST(RunStation, TakesThePathsFileFromTheFirstArgumentOrTheWorkingDirectory) {
  // With two arguments the first one wins, and with none the name paths.txt is taken from the
  // working directory.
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
  // Source 1 with a profile that holds only its heading gives a day without vehicles.
  run.write("station.txt", exampleStationText({{"demand.source", 1}}));
  run.write("profile.csv", "hour,kg\n");
  run.writePaths();
  // The limit counts blocks of 512 bytes, so 400 of them make 204800 bytes. Ignoring XFSZ is
  // inherited by the program and turns the signal that would kill it into a failed write, which it
  // can report.
  const ProgramRun program = runProgram(run, "paths.txt", "trap '' XFSZ; ulimit -f 400;");
  EXPECT_EQ(program.status, 255);
  EXPECT_EQ(program.output.find('\x1b'), std::string::npos);  // no screen control when not on a terminal
  // The line end in front shows that the message starts its own line after the progress display.
  EXPECT_NE(program.output.find("\n" + run.timeSeriesFile + " "), std::string::npos);
  EXPECT_EQ(program.output.find('\n', program.output.rfind(run.timeSeriesFile)), program.output.size() - 1);
  EXPECT_FALSE(run.anyOutput());
}

TEST(RunStation, ByteOrderMarksOnTheInputsChangeNothing) {
  const std::string mark = "\xEF\xBB\xBF";
  const std::string profile = "0,6\n13,9.5\n";  // hour 0 on the first line, where a mark would sit
  // Indexed by the bool of the loop: 0 without marks, 1 with them.
  std::string outputs[2];
  for (const bool marked : {false, true}) {
    RunSetup run;
    // The mark sits before the first number, with the comment lines of the example taken away.
    std::string station = exampleStationText({{"demand.source", 1}});
    while (station.starts_with("#")) station.erase(0, station.find('\n') + 1);
    run.write("station.txt", (marked ? mark : "") + station);
    run.write("profile.csv", (marked ? mark : "") + profile);
    // writePaths returns the path of the file it wrote. Its text is read back before write
    // replaces the same file with the marked copy.
    run.write("paths.txt", (marked ? mark : "") + testing::readFile(run.writePaths()));
    ASSERT_EQ(runProgram(run, "paths.txt").status, 0);
    outputs[marked] = testing::readFile(run.timeSeriesFile) + testing::readFile(run.hourlyFile);
    // Comparing the two runs is not enough, since both could lose the first profile line and still
    // agree. The 6 kg of hour 0 must appear as one vehicle.
    EXPECT_NE(testing::readFile(run.hourlyFile).find("\n0,1,"), std::string::npos) << "a vehicle in hour 0";
  }
  EXPECT_EQ(outputs[0], outputs[1]);
}

TEST(RunStation, ReplacesAnOutputThroughItsLinkKeepingItsMode) {
  RunSetup run;
  run.write("station.txt", exampleStationText({{"demand.source", 1}}));
  run.write("profile.csv", "3,5\n");
  run.write("real hourly.csv", "an earlier run\n");
  // This is mode 0640, unlike the 0644 a new file gets under the common umask 022, so a
  // replacement that forgets the old mode shows up.
  fs::permissions(run.path("real hourly.csv"),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The relative target is resolved from the folder of the link, not from the working directory of
  // the test.
  fs::create_symlink("real hourly.csv", run.hourlyFile);
  run.writePaths();
  ASSERT_EQ(runProgram(run, "paths.txt").status, 0);
  // Renaming a new file over the link itself would turn it into a regular file and leave the
  // target with its old text.
  EXPECT_TRUE(fs::is_symlink(run.hourlyFile));
  EXPECT_EQ(
      testing::readFile(run.path("real hourly.csv")).rfind("Time,Number of vehicles,Dispensed mass\n3,1,", 0),
      0u);
  EXPECT_EQ(fs::status(run.path("real hourly.csv")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_FALSE(run.anyTemporaryFile());
}

}  // namespace
}  // namespace h2station

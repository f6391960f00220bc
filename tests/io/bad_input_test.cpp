// Hostile and broken inputs, run through the program itself: each ends at once with its status and one
// line naming what is wrong, and leaves no output file, not even a temporary one.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/test_station.h"

namespace h2station {
namespace {

namespace fs = std::filesystem;
using testing::ParameterChanges;
using testing::RunSetup;

void useStation(RunSetup& run, const std::string& example, const ParameterChanges& changes) {
  run.write("station.txt", testing::exampleText(example, changes));
}

// The banks-only station with the number of the parameter `key` written as `number`.
void useStationWithText(RunSetup& run, const std::string& key, const std::string& number) {
  std::string text = testing::exampleText("bank-only", {{key, 987654321}});
  text.replace(text.find("987654321"), 9, number);
  run.write("station.txt", text);
}

// A copy of the committed tables in the run directory, one of them replaced by `text`.
void useTablesWith(RunSetup& run, const std::string& name, const std::string& text) {
  fs::create_directories(run.path("tables"));
  for (const char* table : {"Darray.csv", "Tarray.csv", "Earray.csv", "Parray.csv"})
    fs::copy_file(testing::kCommittedTableDirectory + table, run.path("tables/") + table);
  run.write("tables/" + name, text);
  run.tableDirectory = run.path("tables/");
}

struct BadInput {
  const char* name;
  std::function<void(RunSetup&)> prepare;  // after the paths file of the example station is written
  std::vector<std::string> words;          // in the one line of output ($: the run's directory)
  int status = 255;
  std::string shellSetup = "";
  std::string arguments = "paths.txt";
  bool duringDay = false;  // the line follows the progress display of the part of the day that ran
};

// Every regular file under the run's directory but the captured standard output, with its text.
std::map<std::string, std::string> filesIn(const RunSetup& run) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(run.root))
    if (entry.is_regular_file() && entry.path().filename() != "stdout.txt")
      files[entry.path().string()] = testing::readFile(entry.path());
  return files;
}

std::string withRoot(const std::string& word, const RunSetup& run) {
  std::string text = word;
  for (std::size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at + 1))
    text.replace(at, 1, run.root.string());
  return text;
}

TEST(BadInput, EndsAtOnceWithItsStatusAndOneLineAndLeavesNoOutput) {
  const BadInput cases[] = {
      // Counts that would size memory, work or output beyond any station.
      {"a million banks in a class",
       [](RunSetup& run) {
         useStation(run, "bank-only", {{"banks.lp.count", 1e6}});
       },
       {"parameter 37 (banks.lp.count) is 1000000; it must be at least 0 and at most 250."}},
      {"5400 banks",
       [](RunSetup& run) {
         useStation(run, "bank-only", {{"banks.mp.count", 5400}});
       },
       {"parameter 33 (banks.mp.count) is 5400;", "at most 250"}},
      {"the largest int of banks",
       [](RunSetup& run) {
         useStation(run, "bank-only", {{"banks.hp.count", 2147483647}});
       },
       {"parameter 29 (banks.hp.count) is 2147483647;", "at most 250"}},
      {"1e10 banks",
       [](RunSetup& run) {
         useStation(run, "bank-only", {{"banks.hp.count", 1e10}});
       },
       {"parameter 29 (banks.hp.count) is 1e+10;", "at most 250"}},
      {"the largest int of dispensers",
       [](RunSetup& run) {
         useStation(run, "bank-only", {{"dispensers.count", 2147483647}});
       },
       {"parameter 63 (dispensers.count) is 2147483647;", "at most 100"}},
      {"a million dispensers",
       [](RunSetup& run) {
         useStation(run, "bank-only", {{"dispensers.count", 1e6}});
       },
       {"parameter 63 (dispensers.count) is 1000000;", "at most 100"}},
      {"a vehicle tank of a milligram",
       [](RunSetup& run) {
         useStation(run, "bank-only", {{"vehicle.capacity_kg", 1e-6}});
       },
       {"hour 0 needs", "vehicles at each dispenser", "at most 3600 can arrive in an hour."}},
      {"a billion trailer swaps",
       [](RunSetup& run) {
         useStation(run, "trailer-swap", {{"swap.max_swaps", 1e9}});
       },
       {"parameter 19 (swap.max_swaps) is 1000000000;", "at most 1000"}},
      {"the largest int of trailer swaps",
       [](RunSetup& run) {
         useStation(run, "trailer-swap", {{"swap.max_swaps", 2147483647}});
       },
       {"parameter 19 (swap.max_swaps) is 2147483647;", "at most 1000"}},
      // Values that would make the day meaningless.
      {"a bank volume of 0",
       [](RunSetup& run) {
         useStation(run, "bank-only", {{"banks.hp.volume_m3", 0}});
       },
       {"$/station.txt: parameter 30 (banks.hp.volume_m3) is 0 m³; it must be above 0 and at most 10000."}},
      {"a negative bank volume",
       [](RunSetup& run) {
         useStation(run, "bank-only", {{"banks.lp.volume_m3", -2}});
       },
       {"parameter 38 (banks.lp.volume_m3) is -2 m³; it must be above 0"}},
      {"an infinite bank pressure",
       [](RunSetup& run) { useStationWithText(run, "banks.hp.pressure_mpa", "inf"); },
       {"parameter 32 (banks.hp.pressure_mpa) is not a finite number."}},
      {"a bank pressure below 0",
       [](RunSetup& run) {
         useStation(run, "bank-only", {{"banks.mp.pressure_mpa", -5}});
       },
       {"parameter 36 (banks.mp.pressure_mpa) is -5 MPa; it must be above 0"}},
      {"an ambient of nan",
       [](RunSetup& run) { useStationWithText(run, "day.ambient_c", "nan"); },
       {"parameter 66 (day.ambient_c) is not a finite number."}},
      {"an ambient of -300 °C",
       [](RunSetup& run) {
         useStation(run, "bank-only", {{"day.ambient_c", -300}});
       },
       {"parameter 66 (day.ambient_c) is -300 °C; it must be above -273.15 and at most 1000."}},
      {"an ambient of 1e308 °C",
       [](RunSetup& run) {
         useStation(run, "bank-only", {{"day.ambient_c", 1e308}});
       },
       {"parameter 66 (day.ambient_c) is 1e+308 °C;"}},
      {"precooling at -300 °C",
       [](RunSetup& run) {
         useStation(run, "bank-only", {{"fill.precool_c", -300}});
       },
       {"parameter 58 (fill.precool_c) is -300 °C; it must be above -273.15"}},
      {"a property table holding nan",
       [](RunSetup& run) {
         std::string table = testing::readFile(testing::kCommittedTableDirectory + "Earray.csv");
         const std::size_t thirdLine = table.find('\n', table.find('\n') + 1) + 1;
         table.replace(thirdLine, table.find(',', thirdLine) - thirdLine, "nan");
         useTablesWith(run, "Earray.csv", table);
         run.writePaths();
       },
       {"$/tables/Earray.csv line 3 (table row 1) holds a value that is not a finite number."}},
      {"a demand of nan",
       [](RunSetup& run) {
         useStation(run, "bank-only", {{"demand.source", 1}});
         run.write("profile.csv", "hour,kg\n0,1\n7,nan\n");
       },
       {"$/profile.csv line 3: the demand of hour 7 is nan kg; it must be a finite number of at least 0."}},
      // The two mends of the positional form.
      {"a parameter file of 66 numbers",
       [](RunSetup& run) {
         const std::string text = testing::readFile(run.parameterFile);
         run.write("station.txt", text.substr(0, text.rfind("\n", text.size() - 2) + 1));
       },
       {"$/station.txt holds 66 numbers; a parameter file gives all 67 parameters, one number a line."}},
      {"a form that is neither base nor booster",
       [](RunSetup& run) {
         useStation(run, "bank-only", {{"form", 2}});
       },
       {"parameter 7 (form) is 2; it must be 0 (base) or 1 (booster): no day was simulated."}},
      // Files that are not what they should be.
      {"a directory named as the paths file",
       [](RunSetup& run) { fs::create_directories(run.path("dir")); },
       {"dir is a directory; a file is expected here."},
       255,
       "",
       "dir"},
      {"a directory named as the parameter file",
       [](RunSetup& run) {
         run.parameterFile = run.path("dir");
         fs::create_directories(run.parameterFile);
         run.writePaths();
       },
       {"$/dir is a directory; a file is expected here."}},
      {"a directory named as the demand file",
       [](RunSetup& run) {
         useStation(run, "bank-only", {{"demand.source", 1}});
         fs::create_directories(run.demandProfileFile);
       },
       {"$/profile.csv is a directory; a file is expected here."}},
      {"a directory named as a table file",
       [](RunSetup& run) {
         useTablesWith(run, "Parray.csv", "");
         fs::remove(run.path("tables/Parray.csv"));
         fs::create_directories(run.path("tables/Parray.csv"));
         run.writePaths();
       },
       {"$/tables/Parray.csv is a directory; a file is expected here."}},
      {"an endless parameter file",
       [](RunSetup& run) {
         run.parameterFile = "/dev/zero";
         run.writePaths();
       },
       {"/dev/zero holds more than 1048576 lines; no input of a station is that long."}},
      {"a missing file whose name holds control characters",
       [](RunSetup& run) {
         run.parameterFile = run.path(
             "st\x01"
             "ation\t.txt");
         run.writePaths();
       },
       {"$/st\\x01ation\\t.txt The file can not be found."}},
      {"one file named for both outputs",
       [](RunSetup& run) {
         run.hourlyFile = run.timeSeriesFile;
         run.writePaths();
       },
       {"$/timeseries.csv names both outputs (the hourly file is $/timeseries.csv); the time-series and "
        "hourly files must differ."}},
      {"both outputs naming one file by two paths",
       [](RunSetup& run) {
         run.hourlyFile = run.path("./sub/../timeseries.csv");
         fs::create_directories(run.path("sub"));
         run.writePaths();
       },
       {"names both outputs"}},
      {"an output named as the parameter file",
       [](RunSetup& run) {
         run.timeSeriesFile = run.parameterFile;
         run.writePaths();
       },
       {"$/station.txt names an input of the run ($/station.txt); an output must be another file."}},
      {"an output named as the paths file through a link",
       [](RunSetup& run) {
         fs::create_symlink(run.path("paths.txt"), run.path("link.csv"));
         run.hourlyFile = run.path("link.csv");
         run.writePaths();
       },
       {"$/link.csv names an input of the run (paths.txt)"}},
      {"an output named as the demand file",
       [](RunSetup& run) {
         useStation(run, "bank-only", {{"demand.source", 1}});
         run.write("profile.csv", "0,1\n");
         run.hourlyFile = run.demandProfileFile;
         run.writePaths();
       },
       {"$/profile.csv names an input of the run"}},
      {"an output named as a table file",
       [](RunSetup& run) {
         useTablesWith(run, "Darray.csv",
                       testing::readFile(testing::kCommittedTableDirectory + "Darray.csv"));
         run.timeSeriesFile = run.path("tables/../tables/Darray.csv");
         run.writePaths();
       },
       {"names an input of the run ($/tables/Darray.csv)"}},
      {"an output in a missing directory",
       [](RunSetup& run) {
         run.hourlyFile = run.path("no dir/hourly.csv");
         run.writePaths();
       },
       {"$/no dir/hourly.csv cannot be created: No such file or directory."}},
      {"an output named as a directory",
       [](RunSetup& run) {
         run.hourlyFile = run.path("sub");
         fs::create_directories(run.hourlyFile);
         run.writePaths();
       },
       {"$/sub cannot be created: Is a directory."}},
      // Runs that stop before their day is done.
      {"a write error",
       [](RunSetup& run) {  // a day without vehicles: the progress display fits on standard output
         useStation(run, "bank-only", {{"demand.source", 1}});
         run.write("profile.csv", "hour,kg\n");
       },
       {"$/timeseries.csv could not be written completely."},
       255,
       "trap '' XFSZ; ulimit -f 400;",
       "paths.txt",
       true},
      {"a file-size limit", [](RunSetup&) {}, {}, 128 + 25, "ulimit -f 400;"},
  };
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.name);
    RunSetup run;
    run.writePaths();
    c.prepare(run);
    const std::map<std::string, std::string> before = filesIn(run);
    const testing::ProgramRun program = testing::runProgram(run, c.arguments, c.shellSetup);
    EXPECT_EQ(program.status, c.status);
    const std::size_t lastLine = program.output.rfind('\n', program.output.size() - 2) + 1;
    if (!c.words.empty()) {
      EXPECT_EQ(lastLine == 0, !c.duringDay) << program.output;
      for (const std::string& word : c.words)
        EXPECT_NE(program.output.find(withRoot(word, run), lastLine), std::string::npos) << program.output;
      EXPECT_EQ(program.output.back(), '\n');
    }
    // No output, no temporary file, and every input as it was.
    EXPECT_EQ(filesIn(run), before);
  }
}

// Runs `script` with sh in the run's directory, ended after a minute if it hangs; returns its status.
int runScript(const RunSetup& run, const std::string& script) {
  run.write("script.sh", script);
  const std::string command = "cd '" + run.root.string() + "' && timeout 60 sh script.sh";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(BadInput, ASignalDuringTheDayRemovesTheTemporaryOutputAndEndsWith128PlusTheSignal) {
  const struct {
    const char* signal;
    int status;
  } cases[] = {{"TERM", 128 + 15}, {"INT", 128 + 2}, {"HUP", 128 + 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
    RunSetup run;
    // The time series goes to a pipe that is never drained, so the day is held in its first rows; the
    // hourly file is an ordinary file, written to a temporary file meanwhile. The reader keeps the pipe
    // open until the run has ended, so that no write meets a closed pipe before the signal comes.
    run.writePaths();
    const int status =
        runScript(run, std::string("mkfifo timeseries.csv\n") + "{ head -c 1 > /dev/null; kill -" + c.signal +
                           " \"$(cat pid)\"; while kill -0 \"$(cat pid)\" 2>/dev/null; do sleep 0.01; done; } "
                           "< timeseries.csv &\n"
                           "sh -c 'echo $$ > pid; exec \"$0\" paths.txt' '" +
                           H2STATION_BINARY +
                           "' > stdout.txt\n"
                           "status=$?\nwait\nexit $status\n");
    EXPECT_EQ(status, c.status);
    EXPECT_FALSE(fs::exists(run.hourlyFile));
    EXPECT_FALSE(run.anyTemporaryFile());
  }
}

TEST(BadInput, AFailedRunLeavesTheOutputsOfAnEarlierRunAsTheyWere) {
  const struct {
    const char* name;
    testing::ParameterChanges changes;
    std::string shellSetup;
    int status;
  } cases[] = {
      {"refused at set-up", {{"banks.hp.volume_m3", 0}}, "", 255},
      {"a write error", {}, "trap '' XFSZ; ulimit -f 400;", 255},
      {"a file-size limit", {}, "ulimit -f 400;", 128 + 25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunSetup run;
    useStation(run, "bank-only", c.changes);
    run.writePaths();
    run.write("timeseries.csv", "an earlier time series\n");
    run.write("hourly.csv", "an earlier hourly file\n");
    EXPECT_EQ(testing::runProgram(run, "paths.txt", c.shellSetup).status, c.status);
    EXPECT_EQ(testing::readFile(run.timeSeriesFile), "an earlier time series\n");
    EXPECT_EQ(testing::readFile(run.hourlyFile), "an earlier hourly file\n");
    EXPECT_FALSE(run.anyTemporaryFile());
  }
}

TEST(BadInput, WithStandardOutputClosedTheProgressGoesNowhereAndTheFilesAreWhole) {
  RunSetup run;
  useStation(run, "bank-only", {{"demand.source", 1}});
  run.write("profile.csv", "hour,kg\n");  // a day without vehicles
  run.writePaths();
  EXPECT_EQ(runScript(run, std::string("'") + H2STATION_BINARY + "' paths.txt >&-\n"), 0);
  const std::string timeSeries = testing::readFile(run.timeSeriesFile);
  EXPECT_EQ(timeSeries.rfind("Time,LH2 storage mass,", 0), 0u);
  EXPECT_EQ(timeSeries.find("Progress"), std::string::npos);
  EXPECT_EQ(std::count(timeSeries.begin(), timeSeries.end(), '\n'), 1 + 86400 / 20);
  EXPECT_EQ(testing::readFile(run.hourlyFile), "Time,Number of vehicles,Dispensed mass\n");
}

}  // namespace
}  // namespace h2station

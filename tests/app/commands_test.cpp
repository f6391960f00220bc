// The command line: its commands, help and version, exit statuses, where `run` puts its outputs and
// what a refused or failed run leaves behind, the listing of `check` and the refusals of `convert`.
#include "app/commands.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/run_driver.h"
#include "io/run_folder.h"
#include "io/station_file_writer.h"
#include "parameters/parameter_table.h"
#include "support/scratch_directory.h"
#include "support/test_station.h"

namespace h2station {
namespace {

namespace fs = std::filesystem;

// What one run of the program left behind. The status is the exit status, or -1 when the shell
// that ran the command did not end normally.
struct ProgramRun {
  int status;
  std::string output;  // standard output
  std::string errors;  // standard error
};

// Runs the program in `directory` with `arguments` (already quoted), after the shell commands `setup`.
ProgramRun runProgram(const testing::ScratchDirectory& directory, const std::string& arguments,
                      const std::string& setup = "") {
  // The braces keep `setup` and the program in one shell, so that a ulimit or trap given in
  // `setup` also holds for the program. A non-empty `setup` must end with a semicolon. `arguments`
  // goes to the shell as it stands, which lets a test add a redirection such as "< station.toml".
  // The two redirected files stay in the scratch directory, so tests that list the directory
  // expect out.txt and err.txt there.
  const std::string command = "cd '" + directory.root.string() + "' && { " + setup + " '" + H2STATION_BINARY +
                              "' " + arguments + " > out.txt 2> err.txt; }";
  const int status = std::system(command.c_str());
  // std::system returns a wait status, not an exit status, so it has to be taken apart. A program
  // killed by a signal shows here as the shell's own status for that, not as -1.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testing::readFile(directory.root / "out.txt"),
          testing::readFile(directory.root / "err.txt")};
}

// The banks-only example as a station file, by default with no vehicle all day.
std::string stationText(bool withoutVehicles = true) {
  // The file text is generated from the example's values, so the tests that edit it by searching
  // depend on how the writer spells its lines.
  std::string text = stationFileText(testing::exampleValues("bank-only"), "", "test").text;
  if (withoutVehicles) {
    std::string zeros = "0";
    for (int h = 1; h < 24; ++h) zeros += ", 0";
    // The 19 characters are the length of source = "built-in", which the 24 hourly zeros replace.
    // If the writer no longer wrote that text, find would give npos and replace would throw
    // std::out_of_range, so the test fails instead of running with vehicles.
    text.replace(text.find("source = \"built-in\""), 19, "hourly_kg = [" + zeros + "]");
  }
  return text;
}

bool exists(const testing::ScratchDirectory& directory, const std::string& name) {
  return fs::exists(directory.root / name);
}

TEST(CommandLine, HelpAndVersionSucceedAndUsageErrorsGiveStatusTwo) {
  // The one scratch directory serves the whole table and holds no paths.txt, which the last case
  // needs: with such a file the bare program would run the positional form instead of showing its
  // usage.
  const testing::ScratchDirectory directory;
  const struct {
    const char* arguments;
    int status;
    const char* shows;  // on standard output, or standard error for a usage error
  } cases[] = {
      {"--help", 0, "convert"},
      {"-h", 0, "positional form"},
      {"run --help", 0, "--set KEY=VALUE"},
      {"check --help", 0, "STATION"},
      {"convert --help", 0, "--demand"},
      {"fill --help", 0, "FILL"},
      {"fill", kExitUsage, "FILL is required"},
      {"--version", 0, "h2station "},
      {"run", kExitUsage, "STATION is required"},
      {"run a.toml --bogus", kExitUsage, "--bogus"},
      {"convert", kExitUsage, "PARAMETER_FILE is required"},
      {"run a.toml --out", kExitUsage, "--out"},
      {"run a.toml --outt x", kExitUsage, "h2station run: --outt is not an option; did you mean --out?\n"},
      {"check a.toml --sett=a=1", kExitUsage, "--sett is not an option; did you mean --set?"},
      {"run a.toml --out -", kExitUsage, "run --out -: the command writes a folder of files, not a stream"},
      {"fill a.toml --out -", kExitUsage, "fill --out -: the command writes a folder of files"},
      {"", kExitUsage, "Usage: h2station COMMAND"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ProgramRun program = runProgram(directory, c.arguments);
    EXPECT_EQ(program.status, c.status);
    // Help and version text is looked for on standard output and a usage error on standard error,
    // so a message sent to the wrong stream fails the case even when its status is right.
    const std::string& text = c.status == 0 ? program.output : program.errors;
    EXPECT_NE(text.find(c.shows), std::string::npos) << text;
  }
}

// Bare `h2station` is the positional form where paths.txt is (even a broken link: the form reports it
// as before), and the usage elsewhere.
TEST(CommandLine, BareProgramRunsThePositionalFormOnlyWherePathsTxtIs) {
  const testing::ScratchDirectory directory;
  // These runs come before the link is made, while the directory has no paths.txt: the usage error
  // gives kExitUsage and leaves standard output empty.
  EXPECT_EQ(runProgram(directory, "").status, kExitUsage);
  EXPECT_EQ(runProgram(directory, "").output, "");
  // The link's target does not exist, so a check that follows links would find no paths.txt and
  // show the usage. The status 255 and the message below show that the link itself is enough to
  // select the positional form.
  fs::create_symlink("nowhere.txt", directory.root / "paths.txt");
  const ProgramRun broken = runProgram(directory, "");
  EXPECT_EQ(broken.status, 255);
  EXPECT_EQ(broken.output, "paths.txt The file can not be found. Please check the file location and name.\n");
}

TEST(CommandLine, AFirstArgumentThatIsNoCommandNamesThePathsFile) {
  const testing::ScratchDirectory directory;
  // None of the three is a command: an unknown option, a word one letter longer than `run`, and an
  // option that needs a command before it. The program takes such a word as the name of a paths
  // file.
  for (const char* word : {"-x", "runs", "--set"}) {
    SCOPED_TRACE(word);
    const ProgramRun program = runProgram(directory, std::string("'") + word + "'");
    EXPECT_EQ(program.status, 255);
    EXPECT_EQ(program.output,
              std::string(word) + " The file can not be found. Please check the file location and name.\n");
  }
}

// The positional form answers as before; a missing paths file named like a command adds a hint.
TEST(CommandLine, AMissingPathsFileNamedLikeACommandSuggestsTheCommand) {
  const testing::ScratchDirectory directory;
  const struct {
    const char* word;
    const char* meant;  // empty: no hint
  } cases[] = {
      {"rnu", "run"},    {"chekc", "check"}, {"convrt", "convert"}, {"--verison", "--version"},
      {"paths.txt", ""}, {"x", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    // The extra argument x.toml makes the call look like a mistyped command line. It must not
    // change the message on standard output, which names the first word alone.
    const ProgramRun program = runProgram(directory, std::string(c.word) + " x.toml");
    EXPECT_EQ(program.status, 255);
    EXPECT_EQ(program.output,
              std::string(c.word) + " The file can not be found. Please check the file location and name.\n");
    // The hint goes to standard error, apart from the unchanged message on standard output. A word
    // with no meant command, such as "x", must leave standard error empty, so the comparison
    // covers both the hint's wording and its absence.
    EXPECT_EQ(program.errors, *c.meant == '\0'
                                  ? std::string()
                                  : std::string("h2station: ") + c.word + " is not a command; did you mean " +
                                        c.meant + "? (h2station --help lists them)\n");
  }
  // A paths file of that name is taken as one.
  directory.write("rnu", "");
  // The file is empty but exists, so "rnu" is no longer a missing paths file and the hint must be
  // gone. The status is left open here, since the test is about the hint.
  EXPECT_EQ(runProgram(directory, "rnu").errors, "");
}

// "-" reads a station or parameter file from standard input (paths from the working directory) and
// writes convert's station file to standard output.
TEST(CommandLine, ADashIsStandardInputOrOutput) {
  const testing::ScratchDirectory directory;
  const fs::path pipeline = fs::path(testing::exampleStationFile("pipeline")).parent_path();
  // A station read from standard input has no folder of its own, so its relative demand path is
  // resolved from the working directory. The profile therefore has to be copied there and not just
  // the station file.
  fs::copy_file(pipeline / "demand.csv", directory.root / "demand.csv");
  directory.write("station.toml", testing::readFile(pipeline / "station.toml"));

  const ProgramRun check = runProgram(directory, "check - < station.toml");
  EXPECT_EQ(check.status, 0) << check.errors;
  EXPECT_NE(check.output.find("\n<stdin>: no problems"), std::string::npos) << check.output;
  // The problem lies in the setting, so it must be reported under --set and not under <stdin>.
  const ProgramRun bad = runProgram(directory, "check - --set banks.hp.count=x < station.toml");
  EXPECT_EQ(bad.status, kExitUsage);
  // rfind with position 0 can match at the start alone, so this tests that the message begins with
  // the given text.
  EXPECT_EQ(bad.errors.rfind("--set: banks.hp.count: ", 0), 0u) << bad.errors;

  // The same station is run once from standard input and once by name, and the four tables must
  // agree byte for byte. Comparing inside EXPECT_TRUE keeps a failure from printing two whole
  // files.
  ASSERT_EQ(runProgram(directory, "run - --quiet --out piped < station.toml").status, 0);
  ASSERT_EQ(runProgram(directory, "run station.toml --quiet --out named").status, 0);
  for (const char* name : {"timeseries.csv", "hourly.csv", "fills.csv", "events.csv"})
    EXPECT_TRUE(testing::readFile(directory.root / "piped" / name) ==
                testing::readFile(directory.root / "named" / name))
        << name;
  // By default the output folder takes its name from the station file (small.toml gives
  // small-out). Standard input offers no such name, so the run is refused and the message has to
  // point to --out DIR.
  const ProgramRun noFolder = runProgram(directory, "run - < station.toml");
  EXPECT_EQ(noFolder.status, kExitUsage);
  EXPECT_NE(noFolder.errors.find("--out DIR"), std::string::npos) << noFolder.errors;

  const std::string parameterFile = testing::exampleStationFile("gh2-delivery");
  // The example's folder holds the parameter file station.txt beside the station file, so its path
  // is built from the parent folder.
  const std::string positional = fs::path(parameterFile).parent_path() / "station.txt";
  // One call reads standard input and writes through "-o -", the other names its file and gives no
  // -o. Both must end on standard output.
  const ProgramRun piped = runProgram(directory, "convert - -o - < '" + positional + "'");
  const ProgramRun named = runProgram(directory, "convert '" + positional + "'");
  ASSERT_EQ(piped.status, 0) << piped.errors;
  EXPECT_NE(piped.output.find("converted from <stdin>"), std::string::npos);
  // The same file but the opening comment, which names where it came from.
  const auto afterComment = [](const std::string& text) { return text.substr(text.find("\n\n")); };
  EXPECT_TRUE(afterComment(piped.output) == afterComment(named.output));
}

TEST(Run, WritesEveryOutputBesideTheStationFileAndEndsWithTheSummaryAndWhere) {
  const testing::ScratchDirectory directory;
  fs::create_directories(directory.root / "stations");
  // The station lies in a subfolder while the program runs one level above it, so the test tells
  // "beside the station file" from "in the working directory".
  directory.write("stations/small.toml", stationText());
  const ProgramRun program = runProgram(directory, "run stations/small.toml");
  ASSERT_EQ(program.status, 0) << program.errors;
  // Not on a terminal: no progress line, only the summary table and the folder.
  EXPECT_EQ(program.output.rfind("Verdict: ", 0), 0u) << program.output;
  EXPECT_NE(program.output.find("\nDay summary\n"), std::string::npos) << program.output;
  EXPECT_NE(program.output.find("\nOutputs: stations/small-out\n"), std::string::npos) << program.output;
  // The progress line rewrites itself with a carriage return, so one in the captured output would
  // mean that progress was shown although no terminal is there.
  EXPECT_EQ(program.output.find('\r'), std::string::npos);
  EXPECT_EQ(program.errors, "");
  for (const char* name :
       {"timeseries.csv", "hourly.csv", "fills.csv", "events.csv", "summary.json", "summary.txt"})
    EXPECT_TRUE(exists(directory, std::string("stations/small-out/") + name)) << name;
  // A day without vehicles has no hourly row, so the file holds its header alone. It must still be
  // written.
  EXPECT_EQ(testing::readFile(directory.root / "stations/small-out/hourly.csv"),
            "hour,vehicle,dispensed_mass_kg\n");

  // With --quiet the summary table goes as well, so the two streams joined must be empty. The
  // relative --out is taken from the working directory, which puts the folder beside stations/ and
  // not in it.
  const ProgramRun quiet = runProgram(directory, "run stations/small.toml --quiet --out elsewhere");
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.output + quiet.errors, "");
  EXPECT_TRUE(exists(directory, "elsewhere/hourly.csv"));
}

// On a terminal (a pseudo-terminal of `script`), the progress line goes to standard error, which
// stays on the terminal when standard output goes to a file.
TEST(Run, ShowsItsProgressOnStandardErrorAndTheSummaryOnStandardOutput) {
  const testing::ScratchDirectory directory;
  // The test needs the `script` tool to provide a terminal, and is skipped where the shell cannot
  // find it.
  if (std::system("command -v script > /dev/null") != 0) GTEST_SKIP() << "no script to make a terminal";
  directory.write("station.toml", stationText(false));
  // The redirection to summary.txt stands inside the command that script runs, so standard output
  // leaves the terminal while standard error stays on it. What the terminal shows is collected in
  // terminal.txt. /dev/null takes the place of script's own record, and -e passes on the program's
  // exit status.
  const std::string command = "cd '" + directory.root.string() + "' && script -qec \"'" + H2STATION_BINARY +
                              "' run station.toml > summary.txt\" /dev/null > terminal.txt 2>&1";
  const int status = std::system(command.c_str());
  const ProgramRun program{WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                           testing::readFile(directory.root / "terminal.txt"), ""};
  ASSERT_EQ(program.status, 0) << program.output;
  // The line starts with a carriage return because each progress update overwrites the one before
  // it. Reaching 24.00 of 24 shows that the last update was made at the end of the day.
  EXPECT_NE(program.output.find("\rhour 24.00 of 24 | fills "), std::string::npos) << program.output;
  EXPECT_EQ(program.output.find("Verdict:"), std::string::npos);
  const std::string summary = testing::readFile(directory.root / "summary.txt");
  // The summary must begin the file and hold no trace of the progress line, which together with
  // the checks on the terminal's text shows that the streams were kept apart.
  EXPECT_EQ(summary.rfind("Verdict: ", 0), 0u) << summary;
  EXPECT_EQ(summary.find(" of 24 | fills"), std::string::npos) << summary;
}

TEST(Run, WithoutTheTimeSeriesWritesEveryOtherOutputAlike) {
  const testing::ScratchDirectory directory;
  const std::string station =
      directory.write("gh2.toml", testing::readFile(testing::exampleStationFile("gh2-delivery")));
  // The two runs differ in --no-timeseries alone, so a difference in the other tables would mean
  // that leaving out the time series had changed the day itself or its record.
  ASSERT_EQ(runProgram(directory, "run gh2.toml --quiet --out with").status, 0);
  ASSERT_EQ(runProgram(directory, "run gh2.toml --quiet --no-timeseries --out without").status, 0);
  EXPECT_TRUE(exists(directory, "with/timeseries.csv"));
  EXPECT_FALSE(exists(directory, "without/timeseries.csv"));
  for (const char* name : {"hourly.csv", "fills.csv", "events.csv"})
    EXPECT_EQ(testing::readFile(directory.root / "without" / name),
              testing::readFile(directory.root / "with" / name))
        << name;
}

// The verdict of whole days: a tube-trailer station with one HP bank leaves vehicles below the target
// although the mass it dispenses covers what they needed; the same station at 300 kg a day serves all.
TEST(Run, TheVerdictFailsOnVehiclesBelowTargetAndPassesADayServedInFull) {
  const testing::ScratchDirectory directory;
  const std::string station = testing::exampleStationFile("gh2-delivery");
  const struct {
    const char* setting;
    bool passed;
    const char* verdictLine;
  } cases[] = {
      {"banks.hp.count=1", false,
       "Verdict: failed: vehicles to target 74.0 % below 100.0 %, fill time p95 1339 s above 300 s\n"},
      {"demand.daily_kg=300", true, "Verdict: passed\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    const fs::path out = directory.root / "out";
    // runCommand is called within the test process, so its return value is compared directly. The
    // folder `out` is used by both cases, and the second run replaces what the first wrote.
    ASSERT_EQ(runCommand({station, out.string(), {c.setting}, true}), kExitSuccess);
    const std::string table = testing::readFile(out / "summary.txt");
    // The substring includes the newline, so the whole first line has to match and not just its
    // beginning. The failed case therefore fixes both reasons, their figures and their order.
    EXPECT_EQ(table.substr(0, table.find('\n') + 1), c.verdictLine);
    const std::string json = testing::readFile(out / "summary.json");
    EXPECT_NE(json.find(std::string("\"passed\": ") + (c.passed ? "true" : "false")), std::string::npos);
    // With --fail-on-verdict the status tells a script the verdict, and the outputs are written all the same.
    RunOptions gated{station, (directory.root / "gated").string(), {c.setting}, true};
    // Without this flag a failed verdict still returns kExitSuccess, as the run above shows. With
    // it the status changes, while the summary must begin with the same verdict line.
    gated.failOnVerdict = true;
    EXPECT_EQ(runCommand(gated), c.passed ? kExitSuccess : kExitVerdictFailed);
    EXPECT_TRUE(testing::readFile(directory.root / "gated" / "summary.txt").starts_with(c.verdictLine));
  }
}

// The place of the line of `text` that starts with `start`, at `column`: "station.toml:LINE:COLUMN".
std::string placeOf(const std::string& text, const std::string& start, int column) {
  const std::string lines = "\n" + text;
  const std::size_t at = lines.find("\n" + start);
  // The returned text is not a place, so the caller's comparison fails with a readable reason.
  if (at == std::string::npos) return "(no line starts with " + start + ")";
  const auto line = std::count(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(at) + 1, '\n');
  return "station.toml:" + std::to_string(line) + ":" + std::to_string(column);
}

// A refused station leaves the folder of an earlier run as it was.
TEST(Run, ARefusedStationNamesEachProblemAndLeavesTheEarlierOutputs) {
  // The columns follow from the text: "volume_m3 = " has 12 characters, so its value starts at
  // column 13. In "capacity_kg = 5 5" the second 5 is at column 17, and in "5,6" the comma is at
  // column 16. A missing key has no line of its own and is placed at its section's header.
  const struct {
    const char* name;
    std::string from, to;  // replaced in the station file
    std::string settings;
    std::string at;  // the start of the line of the problem; empty for a setting
    int column;
    std::string problem;  // after the place
  } cases[] = {
      {"a value of the wrong type", "volume_m3 = 0.25", "volume_m3 = \"big\"", "", "volume_m3 = \"big", 13,
       "banks.hp.volume_m3: must be a number in m³"},
      {"a misspelt key", "volume_m3 = 0.25", "volum_m3 = 0.25", "", "volum_m3", 1,
       "banks.hp.volum_m3: unknown key; did you mean banks.hp.volume_m3?"},
      {"a missing key", "capacity_kg = 5\n", "", "", "[vehicle]", 1, "vehicle.capacity_kg: is missing"},
      {"a syntax error", "capacity_kg = 5", "capacity_kg = 5 5", "", "capacity_kg", 17,
       "vehicle.capacity_kg: Error while parsing"},
      {"a decimal comma", "capacity_kg = 5", "capacity_kg = 5,6", "", "capacity_kg", 16,
       "vehicle.capacity_kg: 5,6 is not a number; write 5.6"},
      {"a bad setting", "", "", "--set banks.hp.count=two", "", 0, "banks.hp.count: must be a whole number"},
      {"a setting out of range", "", "", "--set dispensers.count=0", "", 0, "dispensers.count: is 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::ScratchDirectory directory;
    std::string text = stationText();
    // The first occurrence is replaced, so `from` must appear first in the section that the
    // expected problem names. Cases with an empty `from` leave the file as it is and put their
    // error in the setting.
    if (!c.from.empty()) text.replace(text.find(c.from), c.from.size(), c.to);
    directory.write("station.toml", text);
    // The folder has the name the run would choose by default, so the refused run would have
    // written into it.
    fs::create_directories(directory.root / "station-out");
    directory.write("station-out/timeseries.csv", "an earlier run\n");
    directory.write("station-out/hourly.csv", "an earlier run\n");
    const ProgramRun program = runProgram(directory, "run station.toml " + c.settings);
    EXPECT_EQ(program.status, kExitUsage);
    EXPECT_EQ(program.output, "");
    // The place is worked out from the edited text, so it stays right when the writer moves lines.
    // A problem in a setting has no line and is placed at --set.
    const std::string line = (c.at.empty() ? "--set" : placeOf(text, c.at, c.column)) + ": " + c.problem;
    // The newline in front of both texts ties the match to the start of a line. The end is left
    // open, so a message may go on after the part given in the table.
    EXPECT_NE(("\n" + program.errors).find("\n" + line), std::string::npos) << line << "\n" << program.errors;
    EXPECT_EQ(testing::readFile(directory.root / "station-out/timeseries.csv"), "an earlier run\n");
    EXPECT_EQ(testing::readFile(directory.root / "station-out/hourly.csv"), "an earlier run\n");
  }
}

// A run that cannot have the memory it needs ends with one line and status 255, its new folder removed.
// The sanitizers reserve far more address space than the limit, so their builds skip it.
TEST(Run, RunningOutOfMemoryEndsWithOneLineAndLeavesTheEarlierFolderAndNothingBeside) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more than the limit";
#endif
  const testing::ScratchDirectory directory;
  // The arrivals example is run for 30 days under a limit on address space. ulimit -v counts in
  // units of 1024 bytes, and the shell hands the limit on to the program it starts.
  directory.write("station.toml", testing::readFile(testing::exampleStationFile("arrivals")));
  fs::create_directories(directory.root / "out");
  directory.write("out/hourly.csv", "an earlier hourly.csv");
  // 16 MB: twice what the program takes to start, half what a month of the arrivals station needs.
  const ProgramRun program = runProgram(
      directory, "run station.toml --out out --quiet --no-timeseries --set day.days=30", "ulimit -v 16000;");
  EXPECT_EQ(program.status, 255);
  EXPECT_EQ(program.errors,
            "h2station: out of memory: the command needs more memory than the process may have.\n");
  // The list is exact, so a new folder left behind by the run would show here. The two .txt files
  // come from runProgram itself.
  EXPECT_EQ(testing::namesIn(directory.root),
            (std::vector<std::string>{"err.txt", "out", "out.txt", "station.toml"}));
  EXPECT_EQ(testing::namesIn(directory.root / "out"), std::vector<std::string>{"hourly.csv"});
}

TEST(Run, AFailedWriteNamesTheOutputAndLeavesTheEarlierFolderAndNothingBeside) {
  const testing::ScratchDirectory directory;
  directory.write("station.toml", stationText());
  fs::create_directories(directory.root / "station-out");
  // The earlier file holds known text, so a later comparison can tell "left alone" from "written
  // again".
  directory.write("station-out/hourly.csv", "an earlier run\n");
  // ulimit -f limits the size of a written file. Passing the limit would normally kill the program
  // with SIGXFSZ; the trap makes the shell ignore that signal, and an ignored signal stays ignored
  // in the program it starts. The write then fails with an error, which the program has to notice
  // and report.
  const ProgramRun program = runProgram(directory, "run station.toml", "trap '' XFSZ; ulimit -f 400;");
  EXPECT_EQ(program.status, kExitUsage);
  // Messages go to standard error: standard output carries only results.
  EXPECT_NE(program.errors.find("station-out/timeseries.csv could not be written completely"),
            std::string::npos)
      << program.errors;
  EXPECT_EQ(program.output, "");
  // The time series was the output that failed, but the files that could have been written must
  // not reach the folder either: it keeps its one earlier file.
  EXPECT_EQ(testing::namesIn(directory.root / "station-out"), std::vector<std::string>{"hourly.csv"});
  EXPECT_EQ(testing::readFile(directory.root / "station-out/hourly.csv"), "an earlier run\n");
  EXPECT_EQ(testing::namesIn(directory.root),
            (std::vector<std::string>{"err.txt", "out.txt", "station-out", "station.toml"}));
}

// The text of a run's file without its wall time, the one figure that differs between two runs.
std::string withoutWallTime(const std::string& text) {
  std::string kept;
  std::size_t start = 0;
  while (start < text.size()) {
    // For a last line without a newline find gives npos, and the smaller value size - 1 makes
    // `end` the size of the text. In "a\nb" the first line ends at 2 and the second at 3, where
    // the loop stops.
    const std::size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
    const std::string_view line(text.data() + start, end - start);
    if (line.find("wall time") == std::string_view::npos &&
        line.find("wall_time_s") == std::string_view::npos)
      kept += line;
    start = end;
  }
  return kept;
}

std::map<std::string, std::string> runFilesIn(const fs::path& folder) {
  // Files are keyed by name, so comparing two maps compares the set of files as well as their
  // text. A temporary file left in the folder appears as an extra key and makes the maps differ.
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    files[entry.path().filename().string()] = withoutWallTime(testing::readFile(entry.path()));
  return files;
}

// Starts the program in `directory` with `arguments`, its output discarded.
pid_t startProgram(const fs::path& directory, const std::vector<std::string>& arguments) {
  // argv holds pointers into `arguments` and ends with a null pointer, as execv requires. The
  // casts remove const because of execv's signature; it does not change the strings. The array is
  // built before the fork, so the child has nothing to allocate.
  std::vector<char*> argv = {const_cast<char*>(H2STATION_BINARY)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // fork with execv makes the returned id that of the program itself, so a signal sent to it does
  // not stop at a shell. The caller tests for a positive id, since a failed fork gives -1, and has
  // to collect the child with waitpid.
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    // The child changes folder before execv, so a relative H2STATION_BINARY would be looked up
    // from the new folder. A failed preparation ends with status 126.
    if (chdir(directory.c_str()) != 0 || dup2(null, 1) != 1 || dup2(null, 2) != 2) _exit(126);
    execv(argv[0], argv.data());
    // execv returns only if it failed. _exit ends the child without running the exit handlers or
    // flushing the buffers it copied from the test process.
    _exit(127);
  }
  return child;
}

// The names in `folder` while a run may be changing it: none once it is gone.
std::vector<std::string> namesWhileChanging(const fs::path& folder) {
  std::vector<std::string> names;
  // With an error_code the iterator reports a folder that has vanished instead of throwing. The
  // loop then ends and the names read up to that point are returned.
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    names.push_back(it->path().filename().string());
  return names;
}

// A new folder of a run into out/ is in `root` and holds a file whose name `wanted` takes (empty: any
// new folder).
bool newFolderOfRunHolds(const fs::path& root, const std::function<bool(const std::string&)>& wanted) {
  for (const std::string& name : namesWhileChanging(root)) {
    // The prefix belongs to an output folder called "out", so a test using this function has to
    // run with --out out.
    if (!name.starts_with(".out.run-")) continue;
    // An empty std::function converts to false, so the folder's presence is enough in that case.
    // Calling the empty function further down would throw.
    if (!wanted) return true;
    for (const std::string& inner : namesWhileChanging(root / name))
      if (wanted(inner)) return true;
  }
  return false;
}

// A run killed at any moment leaves the output folder as the earlier run left it or as the killed run
// completed it, never a mix and never a temporary inside; what it left beside the folder the next run
// removes. The moments: fixed shares of a whole run's time, and the first sight of the new folder, of
// a temporary day file in it and of its last result file.
TEST(Run, AKilledRunLeavesTheEarlierFolderOrTheNewOneWholeAndTheNextRunRemovesWhatItLeft) {
  const testing::ScratchDirectory directory;
  directory.write("station.toml", testing::readFile(testing::exampleStationFile("bank-only")));
  const std::vector<std::string> arguments = {"run", "station.toml", "--out", "out", "--quiet"};
  const auto started = std::chrono::steady_clock::now();
  // This first run serves twice: its duration sets the scale for the timed moments, and its files
  // are the reference for a completed run.
  ASSERT_EQ(runProgram(directory, "run station.toml --out out --quiet").status, 0);
  const auto whole = std::chrono::steady_clock::now() - started;
  const std::map<std::string, std::string> newFiles = runFilesIn(directory.root / "out");
  ASSERT_EQ(newFiles.size(), std::size(kRunFileNames) - 1);  // days.csv only of a run of several days
  std::map<std::string, std::string> earlierFiles;
  // This list includes days.csv, which a run of one day does not write. A completed run must
  // therefore remove the earlier days.csv as well, or the folder would match neither of the two
  // maps.
  for (const char* name : kRunFileNames) earlierFiles[name] = std::string("an earlier ") + name;

  const auto newFolderHolds = [&directory](const std::function<bool(const std::string&)>& wanted) {
    return newFolderOfRunHolds(directory.root, wanted);
  };
  struct Moment {
    std::string name;
    // The elapsed time is passed to each condition, but the ones that watch the folder ignore it
    // and look at the disk instead.
    std::function<bool(std::chrono::steady_clock::duration)> due;  // of the time since the start
  };
  std::vector<Moment> moments;
  // The shares run from 0/8, which kills the program right after its start, to 9/8, a little
  // beyond the time the first run took.
  for (int eighths = 0; eighths <= 9; ++eighths)
    moments.push_back({"after " + std::to_string(eighths) + "/8 of a whole run",
                       [&whole, eighths](auto elapsed) { return elapsed >= whole * eighths / 8; }});
  // The empty braces pass an empty function, which asks for the new folder itself whatever it
  // holds.
  moments.push_back({"at the new folder", [&](auto) { return newFolderHolds({}); }});
  // A name that starts with a dot marks a file still being written under a temporary name.
  moments.push_back({"at a temporary day file in it", [&](auto) {
                       return newFolderHolds([](const std::string& name) { return name.starts_with("."); });
                     }});
  moments.push_back({"at its last result file", [&](auto) {
                       return newFolderHolds([](const std::string& name) { return name == "summary.txt"; });
                     }});
  // This condition stays false, so the wait ends when the program does. It makes certain that at
  // least one round ends with a completed folder.
  moments.push_back({"never: the run completes", [](auto) { return false; }});

  int earlierKept = 0, newKept = 0;
  for (const Moment& moment : moments) {
    SCOPED_TRACE(moment.name);
    // The folder is built afresh for each moment, so that a round is judged against the full
    // earlier set and not against what the round before left.
    fs::remove_all(directory.root / "out");
    fs::create_directories(directory.root / "out");
    for (const auto& [name, text] : earlierFiles) directory.write("out/" + name, text);
    const pid_t child = startProgram(directory.root, arguments);
    ASSERT_GT(child, 0);
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    bool ended = false;
    // `ended` is tested first, so the condition is not asked again once the child has been
    // collected. WNOHANG makes waitpid return 0 at once while the child runs, which lets the loop
    // look about every 200 microseconds.
    while (!ended && !moment.due(std::chrono::steady_clock::now() - start)) {
      ended = waitpid(child, &status, WNOHANG) == child;
      if (!ended) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!ended) {
      // SIGKILL cannot be handled, so the program gets no chance to tidy up. The waitpid after it
      // matters as well: the folder is read only when the process is gone and can no longer change
      // it.
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
    const std::map<std::string, std::string> left = runFilesIn(directory.root / "out");
    // The folder must equal one of the two sets exactly. A file missing, a file too many or one
    // file from the other set matches neither.
    EXPECT_TRUE(left == earlierFiles || left == newFiles) << left.size() << " files, a mix or a partial one";
    earlierKept += left == earlierFiles;
    newKept += left == newFiles;
  }
  // Both outcomes have to occur at least once. If the kills had come too late, or no run had
  // completed, the loop could pass without testing the exchange of the folders.
  EXPECT_GT(earlierKept, 0);
  EXPECT_GT(newKept, 0);
  // One more complete run follows the killed ones. The exact listing after it shows that folders
  // left beside "out" by those runs are gone.
  ASSERT_EQ(runProgram(directory, "run station.toml --out out --quiet").status, 0);
  EXPECT_EQ(runFilesIn(directory.root / "out"), newFiles);
  EXPECT_EQ(testing::namesIn(directory.root),
            (std::vector<std::string>{"err.txt", "out", "out.txt", "station.toml"}));
}

// A signal the run handles removes its temporary files and new folder; the earlier folder stays.
TEST(Run, ASignalDuringTheDayEndsWith128PlusItAndLeavesTheEarlierFolderAndNothingBeside) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    const testing::ScratchDirectory directory;
    directory.write("station.toml", testing::readFile(testing::exampleStationFile("bank-only")));
    fs::create_directories(directory.root / "out");
    directory.write("out/hourly.csv", "an earlier hourly.csv");
    const pid_t child = startProgram(directory.root, {"run", "station.toml", "--out", "out", "--quiet"});
    ASSERT_GT(child, 0);
    // The temporary time-series file exists while the day is being computed, so waiting for it
    // brings the signal into the middle of the run and not before its start.
    const auto temporaryDayFile = [](const std::string& name) {
      return name.starts_with(".timeseries.csv.");
    };
    // The deadline keeps the test from hanging if the file does not appear. The signal is then
    // sent all the same, and the checks below decide.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!newFolderOfRunHolds(directory.root, temporaryDayFile) &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    kill(child, signal);
    int status = 0;
    waitpid(child, &status, 0);
    // The program has to catch the signal, tidy up and exit by itself; death by the signal would
    // make WIFEXITED false. The expected statuses are 143 for SIGTERM (15), 130 for SIGINT (2) and
    // 129 for SIGHUP (1).
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    // startProgram discards the output, so out.txt and err.txt are absent from this list, unlike
    // in the tests that use runProgram.
    EXPECT_EQ(testing::namesIn(directory.root), (std::vector<std::string>{"out", "station.toml"}));
    EXPECT_EQ(testing::namesIn(directory.root / "out"), std::vector<std::string>{"hourly.csv"});
  }
}

TEST(Run, TheVehicleTankAndFillProtocolKeysAtTheirDefaultsChangeNoOutput) {
  const testing::ScratchDirectory directory;
  directory.write("gh2.toml", testing::readFile(testing::exampleStationFile("gh2-delivery")));
  const std::string defaults =
      " --set vehicle.inner_diameter_m=0.4 --set vehicle.outer_h_w_per_m2k=10 --set "
      "vehicle.inlet_bore_m=0.005"
      " --set vehicle.heat_transfer=station --set fill.protocol=fixed-ramp --set fill.stop_at_limits=false"
      " --set 'vehicle.layers=[{thickness_m = 0.0038, density_kg_per_m3 = 945, heat_capacity_j_per_kgk = "
      "2100, "
      "conductivity_w_per_mk = 0.5, nodes = 50}, {thickness_m = 0.024, density_kg_per_m3 = 1494, "
      "heat_capacity_j_per_kgk = 1120, conductivity_w_per_mk = 0.5, nodes = 100}]'";
  // This run gives no settings at all and is the reference for the run that spells out the
  // defaults.
  ASSERT_EQ(runProgram(directory, "run gh2.toml --quiet --out plain").status, 0);
  const ProgramRun given = runProgram(directory, "run gh2.toml --quiet --out given" + defaults);
  ASSERT_EQ(given.status, 0) << given.errors;
  // Every file alike but the summary's record of the settings given.
  std::map<std::string, std::string> givenFiles = runFilesIn(directory.root / "given");
  // This is a reference into the map, so the edit below changes the files that are compared at the
  // end.
  std::string& summary = givenFiles["summary.json"];
  const std::size_t settings = summary.find("    \"settings\": [");
  ASSERT_NE(settings, std::string::npos) << summary;
  // The line is cut up to its newline, which stays, and becomes the empty list that a run without
  // settings records. The rest of the summary must then agree, and so must the other files.
  summary.replace(settings, summary.find('\n', settings) - settings, "    \"settings\": []");
  EXPECT_TRUE(givenFiles == runFilesIn(directory.root / "plain"));
  // Not settings that do nothing: the filling correlation moves the fills.
  ASSERT_EQ(
      runProgram(directory, "run gh2.toml --quiet --out other --set vehicle.heat_transfer=woodfield").status,
      0);
  EXPECT_TRUE(runFilesIn(directory.root / "other")["fills.csv"] !=
              runFilesIn(directory.root / "plain")["fills.csv"]);
}

// The fill files of validation/, copied with their measured points into `directory`.
void copyValidation(const testing::ScratchDirectory& directory) {
  // Without further options fs::copy takes the files directly in the folder and does not descend
  // into subfolders. Working on a copy keeps the output folders of the fills out of the source
  // tree.
  fs::copy(fs::path(H2STATION_SOURCE_DIR) / "validation", directory.root / "validation");
}

TEST(Fill, RunsEveryValidationCaseIntoItsFolder) {
  const testing::ScratchDirectory directory;
  copyValidation(directory);
  int cases = 0;
  for (const auto& entry : fs::directory_iterator(directory.root / "validation")) {
    // Each fill adds a folder ending in -out to the very directory being walked. The extension
    // test passes over those folders as well as the measured data, and experiments.toml is left
    // out by name.
    if (entry.path().extension() != ".toml" || entry.path().stem() == "experiments") continue;
    ++cases;
    const std::string name = entry.path().stem().string();
    SCOPED_TRACE(name);
    const ProgramRun program = runProgram(directory, "fill validation/" + name + ".toml");
    ASSERT_EQ(program.status, 0) << program.errors;
    EXPECT_EQ(program.errors, "");
    EXPECT_NE(program.output.find("Outputs: validation/" + name + "-out\n"), std::string::npos)
        << program.output;
    const std::string csv = testing::readFile(directory.root / "validation" / (name + "-out") / "fill.csv");
    // The header must match in full and the first row must begin at time 0.000, so the initial
    // state is part of the output.
    EXPECT_EQ(
        csv.rfind("time_s,pressure_mpa,gas_temperature_c,mass_kg,mass_flow_kg_per_s,inner_wall_temperature_c,"
                  "outer_wall_temperature_c,heat_transfer_coefficient_w_per_m2k\n0.000,",
                  0),
        0u);
    const std::string json =
        testing::readFile(directory.root / "validation" / (name + "-out") / "summary.json");
    for (const char* key :
         {"\"peak_gas_temperature_c\": ", "\"final_gas_temperature_c\": ", "\"final_pressure_mpa\": ",
          "\"final_mass_kg\": ", "\"trough_gas_temperature_c\": ", "\"time_to_end_pressure_s\": "})
      EXPECT_NE(json.find(key), std::string::npos) << key;
  }
  // The count shows that the walk found the cases. Without it an empty or misplaced folder would
  // pass, and a new case has to raise the number.
  EXPECT_EQ(cases, 4);
}

// The fill's folder is replaced whole, as a run's: a refused fill leaves it as it was, a fill writes
// its two files alone into it.
TEST(Fill, ReplacesItsFolderWholeAndARefusedFillLeavesItAsItWas) {
  const testing::ScratchDirectory directory;
  copyValidation(directory);
  fs::create_directories(directory.root / "out");
  directory.write("out/fill.csv", "an earlier fill\n");
  directory.write("out/summary.json", "{}\n");
  const ProgramRun refused =
      runProgram(directory, "fill validation/woodfield-2007.toml --out out --set run.time_step_s=20");
  EXPECT_EQ(refused.status, kExitUsage);
  EXPECT_EQ(refused.output, "");
  // The whole message is compared: the step of 20 s lies above the upper limit of 10 s, and the
  // text has to give both limits.
  EXPECT_EQ(refused.errors,
            "--set: run.time_step_s: is 20 s; it must be a finite number at least 0.001 s and at "
            "most 10 s\n");
  EXPECT_EQ(testing::readFile(directory.root / "out/fill.csv"), "an earlier fill\n");
  EXPECT_EQ(testing::namesIn(directory.root / "out"), (std::vector<std::string>{"fill.csv", "summary.json"}));

  // The folder now holds just the two names that a fill writes, so it is accepted and replaced.
  // The same list of names with a different fill.csv shows that the files are new.
  ASSERT_EQ(runProgram(directory, "fill validation/woodfield-2007.toml --out out --quiet").status, 0);
  EXPECT_EQ(testing::namesIn(directory.root / "out"), (std::vector<std::string>{"fill.csv", "summary.json"}));
  EXPECT_NE(testing::readFile(directory.root / "out/fill.csv"), "an earlier fill\n");

  // A folder of other files, or outputs in place of an input, are refused and left as they were.
  fs::create_directories(directory.root / "flow");
  // The measured flow is copied under the name that the fill gives its own output. With --out flow
  // the program would overwrite the file it reads, and it has to see this before it writes.
  fs::copy_file(directory.root / "validation/woodfield-2007-mass-flow.csv", directory.root / "flow/fill.csv");
  const ProgramRun inPlace = runProgram(
      directory, "fill validation/woodfield-2007.toml --out flow --set inlet.mass_flow_file=flow/fill.csv");
  EXPECT_EQ(inPlace.status, kExitUsage);
  EXPECT_NE(inPlace.errors.find("flow/fill.csv would replace flow/fill.csv, an input of the run"),
            std::string::npos)
      << inPlace.errors;
  EXPECT_EQ(testing::readFile(directory.root / "flow/fill.csv"),
            testing::readFile(directory.root / "validation/woodfield-2007-mass-flow.csv"));
  // The folder validation/ holds files that are not a fill's outputs, and replacing it whole would
  // delete them.
  const ProgramRun foreign = runProgram(directory, "fill validation/woodfield-2007.toml --out validation");
  EXPECT_EQ(foreign.status, kExitUsage);
  EXPECT_NE(foreign.errors.find("validation holds"), std::string::npos) << foreign.errors;
}

TEST(Fill, ASignalDuringTheFillEndsWith128PlusItAndLeavesTheEarlierFolderAndNothingBeside) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    const testing::ScratchDirectory directory;
    copyValidation(directory);
    fs::create_directories(directory.root / "out");
    directory.write("out/fill.csv", "an earlier fill\n");
    // A long fill, so that the signal comes while it runs.
    const pid_t child =
        startProgram(directory.root, {"fill", "validation/woodfield-2007.toml", "--out", "out", "--quiet",
                                      "--set", "run.time_step_s=0.05", "--set", "run.end_s=50000"});
    // Its 50000 s at steps of 0.05 s make a million steps, which leaves time to see the temporary
    // file before the fill ends.
    ASSERT_GT(child, 0);
    const auto temporaryFillFile = [](const std::string& name) { return name.starts_with(".fill.csv."); };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!newFolderOfRunHolds(directory.root, temporaryFillFile) &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    kill(child, signal);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    // The validation folder was put there by the test, and the new folder of the interrupted fill
    // must be gone.
    EXPECT_EQ(testing::namesIn(directory.root), (std::vector<std::string>{"out", "validation"}));
    EXPECT_EQ(testing::readFile(directory.root / "out/fill.csv"), "an earlier fill\n");
  }
}

TEST(Check, ListsEveryKeyOnceWithItsOriginAndTheNotes) {
  const testing::ScratchDirectory directory;
  std::string text = stationText();
  // The 11 characters are the header with its newline. The added comment line moves the keys after
  // it down by one, so the line numbers in the listing are right only if comments are counted.
  text.replace(text.find("[banks.hp]\n"), 11, "[banks.hp]\n# count, volume and pressures follow\n");
  directory.write("station.toml", text);
  const ProgramRun program =
      runProgram(directory, "check station.toml --set banks.mp.pressure_mpa=95 --set demand.scale=2");
  ASSERT_EQ(program.status, 0) << program.errors;
  const std::string& listing = program.output;
  for (const ParameterInfo& info : kParameterTable) {
    // The spaces on both sides keep a key from being found inside a longer one that begins or ends
    // with the same text. The second search starts one character further on and must find nothing.
    const std::size_t at = listing.find("  " + std::string(info.key) + " ");
    ASSERT_NE(at, std::string::npos) << info.key;
    EXPECT_EQ(listing.find("  " + std::string(info.key) + " ", at + 1), std::string::npos) << info.key;
  }
  const auto lineOf = [&listing](const std::string& key) {
    const std::size_t at = listing.find("  " + key + " ");
    return at == std::string::npos ? "" : listing.substr(at, listing.find('\n', at) - at);
  };
  const std::string countPlace = placeOf(text, "count = 2", 9);
  // countPlace has the form station.toml:LINE:COLUMN, and its first 13 characters are the file
  // name with the colon. For "station.toml:12:9" the last colon is at 15, so 15 - 13 = 2
  // characters are taken, the "12".
  EXPECT_NE(lineOf("banks.hp.count").find("line " + countPlace.substr(13, countPlace.rfind(':') - 13)),
            std::string::npos)
      << lineOf("banks.hp.count") << " " << countPlace;
  EXPECT_NE(lineOf("banks.mp.pressure_mpa").find("95 MPa"), std::string::npos);
  EXPECT_NE(lineOf("banks.mp.pressure_mpa").find("--set"), std::string::npos);
  // A key of a supply that this station does not use is still listed, marked as such.
  EXPECT_NE(lineOf("gh2.trailer_mass_kg").find("not used"), std::string::npos);
  EXPECT_NE(lineOf("demand.scale").find("--set"), std::string::npos);
  EXPECT_NE(lineOf("day.tables").find("default"), std::string::npos);
  // The pressure of 95 MPa is worth a note but no refusal: the status above is 0 and the last line
  // counts one note.
  EXPECT_NE(listing.find("note: banks.mp.pressure_mpa: is 95 MPa"), std::string::npos);
  EXPECT_NE(listing.find("station.toml: no problems; 1 note\n"), std::string::npos);

  const ProgramRun refused = runProgram(directory, "check station.toml --set vehicle.tank_class=H80");
  EXPECT_EQ(refused.status, kExitUsage);
  // A refused station gets no partial listing: standard output stays empty and the problem goes to
  // standard error.
  EXPECT_EQ(refused.output, "");
  EXPECT_NE(refused.errors.find("--set: vehicle.tank_class: is \"H80\""), std::string::npos)
      << refused.errors;
}

// The vehicle's layers and the protocol's table are listed with the keys of their sections.
TEST(Check, ListsTheVehicleLayersAndTheProtocolTable) {
  const testing::ScratchDirectory directory;
  directory.write("station.toml", stationText());
  // The table is named by a setting, so its path is taken from the working directory, where this
  // puts it.
  directory.write("protocol.csv", "ambient_c,ramp_mpa_per_min,end_pressure_mpa\n0,28.5,81\n40,11.5,81\n");
  const std::string layers =
      "--set 'vehicle.layers=[{thickness_m = 0.004, density_kg_per_m3 = 2700, heat_capacity_j_per_kgk = 900, "
      "conductivity_w_per_mk = 167, nodes = 20}, {thickness_m = 0.015, density_kg_per_m3 = 1500, "
      "heat_capacity_j_per_kgk = 1494, conductivity_w_per_mk = 1, nodes = 60}]'";
  const ProgramRun given =
      runProgram(directory, "check station.toml " + layers +
                                " --set fill.protocol=table --set fill.protocol_table=protocol.csv");
  ASSERT_EQ(given.status, 0) << given.errors;
  // The figures are sums over the two layers given: 4 mm and 15 mm make 19 mm, and 20 and 60 nodes
  // make 80.
  EXPECT_NE(given.output.find("vehicle.layers                               [2 layers, 19 mm, 80 nodes]"),
            std::string::npos)
      << given.output;
  EXPECT_NE(given.output.find("fill.protocol_table                          \"protocol.csv\""),
            std::string::npos)
      << given.output;
  const ProgramRun plain = runProgram(directory, "check station.toml");
  EXPECT_NE(plain.output.find("vehicle.layers                               [the station's 2 layers]"),
            std::string::npos)
      << plain.output;
  EXPECT_NE(plain.output.find("fill.protocol_table                          -"), std::string::npos);
}

// The demand of the day that `check` shows is the one the day runs: after demand.scale or
// demand.daily_kg, whichever the station has.
TEST(Check, ShowsTheDemandOfTheDayAfterItsScales) {
  const testing::ScratchDirectory directory;
  directory.write("station.toml", stationText(false));
  // The built-in demand is 404.2 kg, and a scale of 2 gives 808.4 kg. demand.daily_kg sets the
  // total itself, whatever the profile's own sum, and the last case shows that a scale of the bank
  // volume does not touch it.
  const struct {
    std::string settings;
    std::string shown;
  } cases[] = {
      {"", "Demand of the day: 404.2 kg"},
      {"--set demand.scale=2", "Demand of the day: 808.4 kg"},
      {"--set demand.daily_kg=600", "Demand of the day: 600 kg"},
      {"--set banks.volume_scale=3 --set demand.daily_kg=0.5", "Demand of the day: 0.5 kg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    const ProgramRun program = runProgram(directory, "check station.toml " + c.settings);
    ASSERT_EQ(program.status, 0) << program.errors;
    // The newlines on both sides make the whole line match, so a figure with further digits or
    // text after it would fail.
    EXPECT_NE(program.output.find("\n" + c.shown + "\n"), std::string::npos) << program.output;
  }
}

// A path in the station file is taken from the file's folder, a path of a setting from the working
// directory.
TEST(Check, TakesPathsOfTheFileFromItsFolderAndPathsOfSettingsFromTheWorkingDirectory) {
  const testing::ScratchDirectory directory;
  fs::create_directories(directory.root / "stations");
  std::string text = stationText(false);
  // The same 19 characters as in stationText are replaced, here by a profile whose path has no
  // folder.
  text.replace(text.find("source = \"built-in\""), 19, "file = \"beside.csv\"");
  directory.write("stations/station.toml", text);
  // The two profiles differ in their mass, 10 kg and 30 kg, so the demand that is shown tells
  // which file was read.
  directory.write("stations/beside.csv", "hour,kg\n1,10\n");
  directory.write("here.csv", "hour,kg\n1,30\n");
  const ProgramRun fromFile = runProgram(directory, "check stations/station.toml");
  EXPECT_EQ(fromFile.status, 0) << fromFile.errors;
  // The listing shows the path as seen from the working directory, with the station file's folder
  // put in front.
  EXPECT_NE(fromFile.output.find("\"stations/beside.csv\""), std::string::npos) << fromFile.output;
  EXPECT_NE(fromFile.output.find("Demand of the day: 10 kg"), std::string::npos);
  const ProgramRun fromSetting =
      runProgram(directory, "check stations/station.toml --set demand.file=here.csv");
  EXPECT_EQ(fromSetting.status, 0) << fromSetting.errors;
  EXPECT_NE(fromSetting.output.find("Demand of the day: 30 kg"), std::string::npos) << fromSetting.output;
}

TEST(Convert, RefusesWhatTheStationFileCannotExpressAndWritesNothing) {
  const struct {
    const char* name;
    testing::ParameterChanges changes;
    const char* options;
    const char* says;
  } cases[] = {
      {"a flag of 2",
       {{"banks.mp.dispensing", 2}},
       "",
       "parameter 4 (banks.mp.dispensing) is 2; a flag is 0"},
      {"a supply code that names nothing",
       {{"supply", 6}},
       "",
       "parameter 0 (supply) is 6, a code that names"},
      {"a form that runs nothing", {{"form", 2}}, "", "parameter 7 (form) is 2"},
      {"a profile without --demand", {{"demand.source", 1}}, "", "name the profile with --demand FILE"},
      {"--demand without a profile", {}, "--demand demand.csv", "reads no demand profile"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own directory, so a station.toml found at the end can only come from that
    // case's conversion.
    const testing::ScratchDirectory directory;
    directory.write("station.txt", testing::exampleText("bank-only", c.changes));
    const ProgramRun program =
        runProgram(directory, std::string("convert station.txt -o station.toml ") + c.options);
    EXPECT_EQ(program.status, kExitUsage);
    EXPECT_NE(program.errors.find(c.says), std::string::npos) << program.errors;
    EXPECT_FALSE(exists(directory, "station.toml"));
  }
  const testing::ScratchDirectory directory;
  // Three numbers are far short of the 67 that are required. The message counts what was found,
  // and nothing reaches standard output, where a conversion without -o would write.
  directory.write("short.txt", "0\n3\n1\n");
  const ProgramRun program = runProgram(directory, "convert short.txt");
  EXPECT_EQ(program.status, kExitUsage);
  EXPECT_EQ(program.errors, "short.txt: holds 3 numbers; a parameter file gives all 67 parameters\n");
  EXPECT_EQ(program.output, "");
}

TEST(Convert, RefersToTheDemandProfileFromTheStationFile) {
  const testing::ScratchDirectory directory;
  fs::create_directories(directory.root / "in");
  fs::create_directories(directory.root / "out");
  // Setting demand.source to 1 makes the parameter file ask for a demand profile; without --demand
  // the same change is refused, as the test above shows.
  directory.write("in/station.txt", testing::exampleText("bank-only", {{"demand.source", 1}}));
  directory.write("in/demand.csv", "hour,kg\n3,20\n");
  const ProgramRun program =
      runProgram(directory, "convert in/station.txt --demand in/demand.csv -o out/station.toml");
  ASSERT_EQ(program.status, 0) << program.errors;
  EXPECT_EQ(program.output + program.errors, "");
  const std::string text = testing::readFile(directory.root / "out/station.toml");
  // The path is written as seen from the folder of the new station file: from out/ the profile is
  // at ../in/demand.csv. The path given on the command line would point to a wrong place from
  // there.
  EXPECT_NE(text.find("\nfile = \"../in/demand.csv\"\n"), std::string::npos) << text;
  // The parameter file's day starts with full banks, which the station file must say.
  EXPECT_NE(text.find("\n[day]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nstart = \"full\"\n"), std::string::npos) << text;

  // Written to standard output, the station file has no folder yet, so the path stays as seen from
  // the working directory.
  const ProgramRun toStandardOutput = runProgram(directory, "convert in/station.txt --demand in/demand.csv");
  EXPECT_EQ(toStandardOutput.status, 0);
  EXPECT_NE(toStandardOutput.output.find("\nfile = \"in/demand.csv\"\n"), std::string::npos);
  // Reading the converted file back closes the circle: the path has to resolve from out/, and the
  // 20 kg are those of the profile's single row.
  const ProgramRun checked = runProgram(directory, "check out/station.toml");
  EXPECT_EQ(checked.status, 0) << checked.errors;
  EXPECT_NE(checked.output.find("Demand of the day: 20 kg"), std::string::npos) << checked.output;
}

// Standard output holds each command's result: a write to it that fails is a failed command, told on
// standard error.
TEST(CommandLine, AResultThatCannotBeWrittenToStandardOutputFailsTheCommand) {
  // /dev/full is a Linux device on which each write fails as if the disk were full. Systems
  // without it skip the test.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const testing::ScratchDirectory directory;
  directory.write("station.toml", stationText());
  directory.write("station.txt", testing::exampleText("bank-only"));
  for (const char* arguments : {"convert station.txt", "check station.toml",
                                "run station.toml --out out --no-timeseries", "--help"}) {
    SCOPED_TRACE(arguments);
    // The command is put together here because runProgram would send standard output to a file.
    // Standard error still goes to err.txt, where the message is looked for.
    const std::string command = "cd '" + directory.root.string() + "' && '" + H2STATION_BINARY + "' " +
                                arguments + " > /dev/full 2> err.txt";
    const int status = std::system(command.c_str());
    // The status is kExitFailure and not kExitUsage, since the command line and its inputs were in
    // order and the output alone failed.
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, kExitFailure);
    EXPECT_EQ(testing::readFile(directory.root / "err.txt")
                  .rfind("h2station: standard output could not be written", 0),
              0u);
  }
}

}  // namespace
}  // namespace h2station

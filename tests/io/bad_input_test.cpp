// Hostile and broken inputs, run through the program itself: each ends at once with its status and one
// line naming what is wrong, and leaves no output file, not even a temporary one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/commands.h"
#include "io/run_folder.h"
#include "support/program_run.h"
#include "support/test_station.h"

namespace h2station {
namespace {

namespace fs = std::filesystem;
using testing::ParameterChanges;
using testing::RunSetup;

// Replaces the run's station.txt with the named example's parameters, `changes` applied by key.
// The file keeps its name, so the paths file written earlier stays valid and the caller has no
// need to write it again.
void useStation(RunSetup& run, const std::string& example, const ParameterChanges& changes) {
  run.write("station.txt", testing::exampleText(example, changes));
}

// The banks-only station with the number of the parameter `key` written as `number`.
void useStationWithText(RunSetup& run, const std::string& key, const std::string& number) {
  // The text inf or nan is put in by hand: 987654321 marks the place in the written file, and its
  // nine digits are then swapped for `number`. The mark must come out as plain digits and occur
  // nowhere earlier in the file, since the first match is replaced; with no match, replace throws
  // std::out_of_range.
  std::string text = testing::exampleText("bank-only", {{key, 987654321}});
  text.replace(text.find("987654321"), 9, number);
  run.write("station.txt", text);
}

// A copy of the committed tables in the run directory, one of them replaced by `text`.
void useTablesWith(RunSetup& run, const std::string& name, const std::string& text) {
  // Callers must run writePaths() afterwards, because only `tableDirectory` changes here and the
  // paths file still names the old directory. copy_file throws if its target exists, so this can
  // be used once for each run directory.
  fs::create_directories(run.path("tables"));
  for (const char* table : {"Darray.csv", "Tarray.csv", "Earray.csv", "Parray.csv"})
    fs::copy_file(testing::kCommittedTableDirectory + table, run.path("tables/") + table);
  // Written after the copies, so that `text` takes the place of the committed table of that name
  // while the other three stay good.
  run.write("tables/" + name, text);
  run.tableDirectory = run.path("tables/");
}

std::string kCommittedDarray() {
  return testing::readFile(testing::kCommittedTableDirectory + "Darray.csv");
}

// A table with its first line kept and the rest in reverse order.
std::string reversedRows(const std::string& table) {
  const std::size_t bodyStart = table.find('\n') + 1;
  std::vector<std::string> lines;
  // Each piece keeps its own newline, so the pieces can be joined in any order. The table must end
  // in a newline: every search has to find one for `at` to move forward to the end.
  for (std::size_t at = bodyStart; at < table.size();) {
    const std::size_t end = table.find('\n', at) + 1;
    lines.push_back(table.substr(at, end - at));
    at = end;
  }
  std::string reversed = table.substr(0, bodyStart);
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) reversed += *line;
  return reversed;
}

// One case of the positional form. Most cases give only the first three members and take the
// defaults for the rest; a case that needs a later member spells out the ones before it, as the
// directory named as the paths file does to reach `arguments`.
struct BadInput {
  const char* name;
  std::function<void(RunSetup&)> prepare;  // after the paths file of the example station is written
  // Every entry must be found in the last line of output. An empty list means that no line is
  // checked, as for a run ended by a signal.
  std::vector<std::string> words;          // in the one line of output ($: the run's directory)
  // The exit status of a refused positional run. A run ended by a signal gives 128 plus the
  // signal's number instead.
  int status = 255;
  // Shell commands put before the program, such as a ulimit that the program then inherits.
  std::string shellSetup = "";
  std::string arguments = "paths.txt";
  bool duringDay = false;  // the line follows the progress display of the part of the day that ran
};

// Every entry under the run's directory but the captured standard output and error, with the text of
// each regular file.
std::map<std::string, std::string> filesIn(const testing::ScratchDirectory& run) {
  // Maps path to text, so comparing two maps shows an entry that was added, removed or altered.
  // Directories, links and pipes are listed with an empty text: reading a pipe that has no writer
  // would block the test, and is_regular_file() follows links, hence the separate is_symlink().
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(run.root))
    if (!testing::isCapturedOutput(entry.path()))
      files[entry.path().string()] =
          entry.is_regular_file() && !entry.is_symlink() ? testing::readFile(entry.path()) : "";
  return files;
}

// Replaces every $, as in the message for one file named for both outputs, which holds the
// directory twice. The search goes on inside the text just put in, so the directory's own path
// must hold no $.
std::string withRoot(const std::string& word, const testing::ScratchDirectory& run) {
  std::string text = word;
  for (std::size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at + 1))
    text.replace(at, 1, run.root.string());
  return text;
}

// Each case gets a fresh run directory, is prepared, listed, run and listed again. The words pin
// the parameter's number, key, value and bound, so a change to a limit or to the numbering in the
// parameter table has to be made here too.
TEST(BadInput, EndsAtOnceWithItsStatusAndOneLineAndLeavesNoOutput) {
  const BadInput cases[] = {
      // Counts that would size memory, work or output beyond any station.
      {"a million banks in a class",
       [](RunSetup& run) {
         // The message must write the count as 1000000, in full, although it is given as 1e6.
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
         // 2147483647 is 2^31 − 1, the largest value that still fits a 32-bit int, so it is the
         // range check and not the conversion that has to refuse it.
         useStation(run, "bank-only", {{"banks.hp.count", 2147483647}});
       },
       {"parameter 29 (banks.hp.count) is 2147483647;", "at most 250"}},
      {"1e10 banks",
       [](RunSetup& run) {
         // 1e10 does not fit a 32-bit int. The message must show the number as it was given,
         // 1e+10, which a value already narrowed to int could not do.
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
         // What is refused here is a count worked out from two inputs: the demand of hour 0
         // divided among tanks of 1e-6 kg needs far more vehicles than 3600 an hour, which is one
         // a second. The message therefore names the hour and not a parameter.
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
       {"$/station.txt: parameter 30 (banks.hp.volume_m3) is 0 m³; it must be at least 0.01 and at most "
        "10000."}},
      {"a negative bank volume",
       [](RunSetup& run) {
         useStation(run, "bank-only", {{"banks.lp.volume_m3", -2}});
       },
       {"parameter 38 (banks.lp.volume_m3) is -2 m³; it must be at least 0.01"}},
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
       {"parameter 66 (day.ambient_c) is -300 °C; it must be at least -60 and at most 60."}},
      {"an ambient of 1e308 °C",
       [](RunSetup& run) {
         // 1e308 is still a finite double, so it passes the test that stops inf and nan and must
         // be caught by the range.
         useStation(run, "bank-only", {{"day.ambient_c", 1e308}});
       },
       {"parameter 66 (day.ambient_c) is 1e+308 °C;"}},
      {"precooling at -300 °C",
       [](RunSetup& run) {
         useStation(run, "bank-only", {{"fill.precool_c", -300}});
       },
       {"parameter 58 (fill.precool_c) is -300 °C; it must be at least -73.15"}},
      {"a property table holding nan",
       [](RunSetup& run) {
         std::string table = testing::readFile(testing::kCommittedTableDirectory + "Earray.csv");
         const std::size_t thirdLine = table.find('\n', table.find('\n') + 1) + 1;
         table.replace(thirdLine, table.find(',', thirdLine) - thirdLine, "nan");
         useTablesWith(run, "Earray.csv", table);
         // The paths file was written before the case was prepared, so it must be written again to
         // name the new table directory.
         run.writePaths();
       },
       {"$/tables/Earray.csv line 3 (table row 1) holds a value that is not a finite number."}},
      {"a demand of nan",
       [](RunSetup& run) {
         // Source 1 makes the run read its demand from the profile file. Without it the bad
         // profile would not be what the case tests.
         useStation(run, "bank-only", {{"demand.source", 1}});
         run.write("profile.csv", "hour,kg\n0,1\n7,nan\n");
       },
       {"$/profile.csv line 3: the demand of hour 7 is nan kg; it must be a finite number of at least 0."}},
      // The two mends of the positional form.
      {"a parameter file of 66 numbers",
       [](RunSetup& run) {
         const std::string text = testing::readFile(run.parameterFile);
         // Drops the last line. The search starts at size − 2 to pass over the newline that ends
         // the file: in "1\n2\n" it finds the newline at index 1, and the first two characters,
         // "1\n", are kept. The 67 numbers become 66.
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
         // The member is changed before writePaths(), which writes the name into the paths file.
         run.parameterFile = run.path("dir");
         fs::create_directories(run.parameterFile);
         run.writePaths();
       },
       {"$/dir is a directory; a file is expected here."}},
      {"a directory named as the demand file",
       [](RunSetup& run) {
         useStation(run, "bank-only", {{"demand.source", 1}});
         // The paths file already names this profile, so putting a directory in its place is
         // enough and the paths file is not written again.
         fs::create_directories(run.demandProfileFile);
       },
       {"$/profile.csv is a directory; a file is expected here."}},
      {"a directory named as a table file",
       [](RunSetup& run) {
         // The empty Parray.csv is only a placeholder. The call serves to set up the other three
         // tables, and the file is then removed so that a directory can take its name.
         useTablesWith(run, "Parray.csv", "");
         fs::remove(run.path("tables/Parray.csv"));
         fs::create_directories(run.path("tables/Parray.csv"));
         run.writePaths();
       },
       {"$/tables/Parray.csv is a directory; a file is expected here."}},
      {"an endless parameter file",
       [](RunSetup& run) {
         // Reading /dev/zero never comes to an end, so the program has to refuse it by its type
         // and not by its content or length.
         run.parameterFile = "/dev/zero";
         run.writePaths();
       },
       {"/dev/zero is a device; a file is expected here."}},
      {"a named pipe as the paths file",
       [](RunSetup& run) { ASSERT_EQ(mkfifo(run.path("pipe").c_str(), 0600), 0); },
       {"pipe is a named pipe; a file is expected here."},
       255,
       "",
       "pipe"},
      {"a named pipe as the parameter file",
       [](RunSetup& run) {
         run.parameterFile = run.path("pipe.txt");
         // Opening a pipe to read it waits for a writer, and none ever comes here, so the program
         // must look at the type before it opens the file. A failed ASSERT leaves only this
         // lambda; the test goes on with the case and reports both.
         ASSERT_EQ(mkfifo(run.parameterFile.c_str(), 0600), 0);
         run.writePaths();
       },
       {"$/pipe.txt is a named pipe; a file is expected here."}},
      {"a named pipe as the demand profile",
       [](RunSetup& run) {
         useStation(run, "bank-only", {{"demand.source", 1}});
         ASSERT_EQ(mkfifo(run.demandProfileFile.c_str(), 0600), 0);
       },
       {"$/profile.csv is a named pipe; a file is expected here."}},
      {"a named pipe as a table file",
       [](RunSetup& run) {
         useTablesWith(run, "Earray.csv", "");
         // mkfifo fails where a file already exists, so the placeholder is removed first.
         fs::remove(run.path("tables/Earray.csv"));
         ASSERT_EQ(mkfifo(run.path("tables/Earray.csv").c_str(), 0600), 0);
         run.writePaths();
       },
       {"$/tables/Earray.csv is a named pipe; a file is expected here."}},
      {"an endless device as the demand profile",
       [](RunSetup& run) {
         useStation(run, "bank-only", {{"demand.source", 1}});
         run.demandProfileFile = "/dev/urandom";
         run.writePaths();
       },
       {"/dev/urandom is a device; a file is expected here."}},
      {"a parameter file of more than 1 MiB",
       [](RunSetup& run) {
         // The 2^20 newlines alone make exactly 1 MiB, so the file is over the limit by the length
         // of the station's text, whatever the example holds.
         run.write("station.txt", testing::exampleText("bank-only") + std::string(1 << 20, '\n'));
       },
       {"$/station.txt holds more than 1 MiB, the most a parameter file may hold."}},
      {"a table whose rows are in reverse order",
       [](RunSetup& run) {
         useTablesWith(run, "Darray.csv", reversedRows(kCommittedDarray()));
         run.writePaths();
       },
       {"$/tables/Darray.csv line 3 (table row 1) starts with 99.9, not above the 100 of the row before; the "
        "rows must go up the axis."}},
      {"a missing file whose name holds control characters",
       [](RunSetup& run) {
         // The literal is split because a \x escape takes in every hex digit that follows:
         // "\x01ation" in one piece would read the a as part of the number. The message must show
         // the two control characters as the visible text \x01 and \t, which keeps it to one line.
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
         // The two names differ as text, so comparing strings would let them through. The
         // directory `sub` has to exist for the system to follow `sub/..` back to the run's
         // directory.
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
         // The link points at paths.txt, so only following it shows that writing the hourly file
         // would overwrite the paths file. writePaths() then rewrites paths.txt in place, and the
         // link still leads to it.
         fs::create_symlink(run.path("paths.txt"), run.path("link.csv"));
         run.hourlyFile = run.path("link.csv");
         run.writePaths();
       },
       {"$/link.csv names an input of the run (paths.txt)"}},
      {"an output named as the demand file",
       [](RunSetup& run) {
         useStation(run, "bank-only", {{"demand.source", 1}});
         // The profile is a good one, so the clash of names is the only reason left to refuse the
         // run.
         run.write("profile.csv", "0,1\n");
         run.hourlyFile = run.demandProfileFile;
         run.writePaths();
       },
       {"$/profile.csv names an input of the run"}},
      {"an output named as a table file",
       [](RunSetup& run) {
         // Darray.csv is replaced by its own text, which keeps all four tables valid, and the
         // output reaches it by a roundabout path.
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
         // With SIGXFSZ ignored, a write past the ulimit fails with an error instead of ending the
         // process, so the program itself must notice and report it. The file-size case below
         // leaves the signal alone and is ended by it, with 128 + 25 and no message.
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
    // Listed after the case is prepared, so that what the case itself made counts as input and
    // only changes made by the program show.
    const std::map<std::string, std::string> before = filesIn(run);
    const testing::ProgramRun program = testing::runProgram(run, c.arguments, c.shellSetup);
    EXPECT_EQ(program.status, c.status);
    // Finds the start of the last line, passing over its closing newline: for "a\nb\n" the search
    // from index 2 finds index 1, giving 2. With a single line nothing is found, and npos + 1
    // wraps to 0.
    const std::size_t lastLine = program.output.rfind('\n', program.output.size() - 2) + 1;
    if (!c.words.empty()) {
      // A start of 0 means the output is one line. Only a case that stops during the day may have
      // the progress display before it.
      EXPECT_EQ(lastLine == 0, !c.duringDay) << program.output;
      for (const std::string& word : c.words)
        EXPECT_NE(program.output.find(withRoot(word, run), lastLine), std::string::npos) << program.output;
      EXPECT_EQ(program.output.back(), '\n');
    }
    // No output, no temporary file, and every input as it was.
    EXPECT_EQ(filesIn(run), before);
  }
}

// A hostile input of a command: run in a directory that holds a complete station file (station.toml)
// and the six files of an earlier run in out/.
struct BadCommandInput {
  std::string name;
  // May be left empty when the arguments alone make the case.
  std::function<void(const testing::ScratchDirectory&)> prepare;
  // Goes through a shell, so it may hold a redirection, as in "check - < big.toml", or a
  // substitution: printf 'a.%.0s' with the numbers of seq writes "a." once for each number.
  std::string arguments;
  // Compared from the first character of standard error; text after it on the line is free.
  std::string line;  // the start of the one line of standard error ($: the directory)
};

// The station file of the banks-only example with `text` added at its end (in its last section).
std::string stationWith(const std::string& text) {
  return testing::readFile(testing::exampleStationFile("bank-only")) + text;
}

// Built at run time because some cases capture generated text and the last ones follow
// kRunFileNames. Some values are harmless until they are combined: a demand scale of 1e308 is
// finite, but times 2 kg it passes the largest double, about 1.8e308.
std::vector<BadCommandInput> badCommandInputs() {
  // Returns a preparation that makes a pipe called `name`. The name is captured by value because
  // the preparation runs long after this call has returned.
  const auto fifo = [](const std::string& name) {
    return
        [name](const testing::ScratchDirectory& run) { ASSERT_EQ(mkfifo(run.path(name).c_str(), 0600), 0); };
  };
  // Starts with a space and ends at the equals sign, so it fits between a command and a file name.
  const std::string profile = " --set demand.source=profile --set demand.file=";
  std::string oneDayOfWeather;
  for (int h = 0; h < 24; ++h) oneDayOfWeather += std::to_string(h) + ",15\n";
  std::vector<BadCommandInput> cases = {
      // Text that would take the parser's stack or the hint's time.
      {"a header of 100 000 parts",
       [](const testing::ScratchDirectory& run) {
         // One part here and 99 999 in the loop make 100 000. The expected column is 2, where the
         // key starts after the bracket.
         std::string header = "[a";
         for (int i = 1; i < 100000; ++i) header += ".a";
         run.write("station.toml", header + "]\n");
       },
       "check station.toml", "station.toml:1:2: a key of more than 16 dotted parts"},
      {"a dotted key of 100 000 parts in a setting",
       [](const testing::ScratchDirectory& run) { run.write("keys.txt", "x"); },
       "run station.toml --set \"day.ambient_c={$(printf 'a.%.0s' $(seq 60000))b=1}\"",
       "--set: day.ambient_c: a key of more than 16 dotted parts"},
      {"an unknown key of 20 MB",
       [](const testing::ScratchDirectory& run) {
         // 20 MiB is past the limit for a station file, so the message is about size and the key
         // is never named.
         run.write("station.toml", std::string(20 << 20, 'k') + " = 1\n");
       },
       "run station.toml",
       "station.toml: cannot read the station file: it holds more than 1 MiB, the most a station file may "
       "hold"},
      {"a station file of more than a megabyte on standard input",
       [](const testing::ScratchDirectory& run) { run.write("big.toml", std::string((1 << 20) + 1, '#')); },
       "check - < big.toml",
       "<stdin>: cannot read the station file: it holds more than 1 MiB, the most a station file may hold"},
      {"an unknown key of a megabyte less a little",
       [](const testing::ScratchDirectory& run) {
         run.write("station.toml", stationWith(std::string(1000000, 'k') + " = 1\n"));
       },
       "check station.toml",
       "station.toml:209:1: day." + std::string(60, 'k') + "... (1000004 bytes): unknown key\n"},
      // Files that are no regular files.
      {"the zero device as the station file",
       {},
       "run /dev/zero",
       "/dev/zero: cannot read the station file: it is a device"},
      {"the random device as the station file",
       {},
       "run /dev/urandom",
       "/dev/urandom: cannot read the station file: it is a device"},
      {"the zero device checked",
       {},
       "check /dev/zero",
       "/dev/zero: cannot read the station file: it is a device"},
      {"a named pipe as the station file", fifo("pipe.toml"), "run pipe.toml",
       "pipe.toml: cannot read the station file: it is a named pipe, not a regular file"},
      {"a named pipe as the demand file", fifo("pipe.csv"), "run station.toml" + profile + "pipe.csv",
       "--set: demand.file: cannot read pipe.csv: it is a named pipe, not a regular file"},
      {"a named pipe as the weather file", fifo("weather.csv"),
       "run station.toml --set day.weather_file=weather.csv",
       "--set: day.weather_file: cannot read weather.csv: it is a named pipe, not a regular file"},
      {"the weather file named as an output",
       [oneDayOfWeather](const testing::ScratchDirectory& run) {
         // Takes the place of the earlier run's fills.csv with a complete weather file, so only
         // the clash with the output is left to refuse.
         run.write("out/fills.csv", oneDayOfWeather);
       },
       "run station.toml --out out --set day.weather_file=out/fills.csv",
       "out/fills.csv would replace out/fills.csv, an input of the run"},
      {"a weather file of a day for a run of two",
       [oneDayOfWeather](const testing::ScratchDirectory& run) { run.write("weather.csv", oneDayOfWeather); },
       "run station.toml --set day.weather_file=weather.csv --set day.days=2",
       "--set: day.weather_file: weather.csv gives 24 hours; a run of 2 days needs 48"},
      {"a run of no day",
       {},
       "run station.toml --set day.days=0",
       "--set: day.days: is 0; it must be at least 1 and at most 366"},
      {"a named pipe as a table file",
       [](const testing::ScratchDirectory& run) {
         // Only three tables are copied, which leaves the name of the fourth free for the pipe.
         fs::create_directories(run.path("tables"));
         for (const char* table : {"Darray.csv", "Tarray.csv", "Earray.csv"})
           fs::copy_file(testing::kCommittedTableDirectory + table, run.path("tables/") + table);
         ASSERT_EQ(mkfifo(run.path("tables/Parray.csv").c_str(), 0600), 0);
       },
       "run station.toml --set day.tables=tables",
       "--set: day.tables: tables/Parray.csv is a named pipe; a file is expected here."},
      {"a named pipe to convert", fifo("pipe.txt"), "convert pipe.txt -o converted.toml",
       "pipe.txt: cannot read the parameter file: it is a named pipe, not a regular file"},
      // Outputs that would replace inputs.
      {"the station file named as an output of the working directory",
       [](const testing::ScratchDirectory& run) {
         // With --out . the run would write its summary.txt over the station file, which now has
         // that name.
         fs::rename(run.path("station.toml"), run.path("summary.txt"));
       },
       "run summary.txt --out .", "./summary.txt would replace summary.txt, an input of the run"},
      {"the demand file named as an output through a link to the folder",
       [](const testing::ScratchDirectory& run) {
         run.write("out/fills.csv", "hour,kg\n3,20\n");
         // The target "out" is read from the link's own directory. The output path link/fills.csv
         // and the input path out/fills.csv then differ as text but are one file.
         fs::create_directory_symlink("out", run.path("link"));
       },
       "run station.toml --out link" + profile + "out/fills.csv",
       "link/fills.csv would replace out/fills.csv"},
      {"the arrival file named as an output",
       [](const testing::ScratchDirectory& run) { run.write("out/fills.csv", "arrival_s\n3600\n7200\n"); },
       "run station.toml --out out --set arrivals.file=out/fills.csv",
       "out/fills.csv would replace out/fills.csv, an input of the run"},
      {"the fill protocol table named as an output",
       [](const testing::ScratchDirectory& run) {
         // A real protocol table is used, so the run gets past reading it and is refused for the
         // clash alone.
         run.write("out/events.csv", testing::readFile(std::string(H2STATION_SOURCE_DIR) +
                                                       "/data/fill-protocols/h70-precool-40.csv"));
       },
       "run station.toml --out out --set fill.protocol=table --set fill.protocol_table=out/events.csv",
       "out/events.csv would replace out/events.csv, an input of the run"},
      {"a folder of other files",
       [](const testing::ScratchDirectory& run) { run.write("out/notes.txt", "mine"); },
       "run station.toml --out out", "out holds notes.txt, which is not an output of a run"},
      {"convert onto its parameter file",
       [](const testing::ScratchDirectory& run) {
         run.write("station.txt", testing::exampleText("bank-only"));
       },
       "convert station.txt -o ./station.txt", "-o ./station.txt names the parameter file station.txt"},
      {"convert onto its demand profile",
       [](const testing::ScratchDirectory& run) {
         run.write("station.txt", testing::exampleText("bank-only", {{"demand.source", 1}}));
         run.write("demand.csv", "hour,kg\n3,20\n");
       },
       "convert station.txt --demand demand.csv -o demand.csv",
       "-o demand.csv names the demand profile demand.csv"},
      // Inputs that make no sense.
      {"a demand scale that makes the demand infinite",
       {},
       "run station.toml --set demand.scale=1e308",
       "--set: demand.scale: is 1e+308: the demand of hour 0 (2 kg) scaled by it is not a finite number of "
       "kg"},
      {"a demand scale that makes a profile's demand infinite",
       [](const testing::ScratchDirectory& run) { run.write("demand.csv", "hour,kg\n3,20\n"); },
       "run station.toml --set demand.scale=1e308" + profile + "demand.csv",
       "--set: demand.scale: is 1e+308: the demand of hour 3 (20 kg) scaled by it is not a finite number of "
       "kg"},
      {"a profile of semicolons",
       [](const testing::ScratchDirectory& run) { run.write("semicolons.csv", "hour;kg\n0;5\n1;7\n"); },
       "run station.toml" + profile + "semicolons.csv",
       "--set: demand.file: semicolons.csv gives no demand: its lines 2 and 3 are not hour,kg"},
      {"a table whose rows are in reverse order",
       [](const testing::ScratchDirectory& run) {
         fs::create_directories(run.path("tables"));
         for (const char* table : {"Tarray.csv", "Earray.csv", "Parray.csv"})
           fs::copy_file(testing::kCommittedTableDirectory + table, run.path("tables/") + table);
         // Darray.csv is left out of the copies above and written here with its rows reversed.
         run.write("tables/Darray.csv", reversedRows(kCommittedDarray()));
       },
       "run station.toml --set day.tables=tables",
       "--set: day.tables: tables/Darray.csv line 3 (table row 1) starts with 99.9"},
  };
  // A demand file of each output's name in the output folder.
  for (const char* name : kRunFileNames)
    cases.push_back({std::string("the demand file named ") + name + " in the output folder",
                     [name](const testing::ScratchDirectory& run) {
                       // Puts a valid demand file over the earlier output of that name. Since the
                       // loop follows kRunFileNames, a new output file gets its case without a
                       // change here.
                       run.write(std::string("out/") + name, "hour,kg\n3,20\n");
                     },
                     "run station.toml --out out" + profile + "out/" + name,
                     std::string("out/") + name + " would replace out/" + name + ", an input of the run"});
  return cases;
}

// Each case starts from a good station file and an output folder as an earlier run leaves it, so
// that damage to either shows in the comparison at the end.
TEST(BadInput, ACommandEndsWithinFiveSecondsInOneLineAndLeavesInputsAndEarlierOutputsAsTheyWere) {
  for (const BadCommandInput& c : badCommandInputs()) {
    SCOPED_TRACE(c.name);
    const testing::ScratchDirectory run;
    run.write("station.toml", stationWith(""));
    fs::create_directories(run.path("out"));
    // Each file holds its own name, so a file that was swapped with another would show as well as
    // one that was lost.
    for (const char* name : kRunFileNames)
      run.write(std::string("out/") + name, std::string("earlier ") + name);
    // Comes after the earlier outputs are in place, because several cases overwrite one of them.
    // Calling an empty std::function would throw, hence the test.
    if (c.prepare) c.prepare(run);
    const std::map<std::string, std::string> before = filesIn(run);
    // The last argument is the limit in seconds, which turns a hang into a failed case.
    const testing::ProgramRun program = testing::runProgram(run, c.arguments, "", 5);
    EXPECT_EQ(program.status, kExitUsage);  // a command's status; the positional form gives 255
    // A search back from position 0 can match only there, so this asks whether the text starts
    // with the line. What a failure prints is cut to 300 characters, since a key in these cases
    // can be a megabyte long.
    EXPECT_EQ(program.errors.rfind(withRoot(c.line, run), 0), 0u) << program.errors.substr(0, 300);
    // One newline in all, together with the start checked above, means that nothing follows the
    // message.
    EXPECT_EQ(std::count(program.errors.begin(), program.errors.end(), '\n'), 1)
        << program.errors.substr(0, 300);
    EXPECT_EQ(program.output, "");
    EXPECT_EQ(filesIn(run), before);
  }
}

// The positional form skips the lines of a profile that are not hour,kg, as it always has, and says so
// beside its standard output.
TEST(BadInput, APositionalProfileWithSkippedLinesRunsItsDayAndNotesThemOnStandardError) {
  RunSetup run;
  useStation(run, "bank-only", {{"demand.source", 1}});
  run.write("profile.csv", "hour;kg\n0;5\n1;7\n");
  run.writePaths();
  const testing::ProgramRun program = testing::runProgram(run, "paths.txt");
  EXPECT_EQ(program.status, 0);
  EXPECT_EQ(program.errors, "note: " + run.demandProfileFile +
                                " lines 2 and 3 are not hour,kg with an hour from 0 to 23 (skipped).\n");
  // With every demand line skipped no vehicle comes, so the hourly file holds its heading alone.
  EXPECT_EQ(testing::readFile(run.hourlyFile), "Time,Number of vehicles,Dispensed mass\n");
}

// Runs `script` with sh in the run's directory, ended after a minute if it hangs; returns its status.
int runScript(const RunSetup& run, const std::string& script) {
  run.write("script.sh", script);
  // The single quotes let the path hold spaces; it must not hold a single quote itself. When the
  // minute is up, timeout exits with 124, which none of the callers expects.
  const std::string command = "cd '" + run.root.string() + "' && timeout 60 sh script.sh";
  const int status = std::system(command.c_str());
  // system() gives a wait status, not an exit status. A shell that was itself ended by a signal
  // yields −1.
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
    // The inner sh writes its process number and then becomes the program through exec, so `pid`
    // names the program itself. One byte from the pipe proves that it is writing; only then is the
    // signal sent. kill -0 sends nothing and only asks whether the process still exists. The
    // status is saved before `wait`, which would replace it.
    const int status = runScript(
        run, std::string("mkfifo timeseries.csv\n") + "{ head -c 1 > /dev/null; kill -" + c.signal +
                 " \"$(cat pid)\"; while kill -0 \"$(cat pid)\" 2>/dev/null; do sleep 0.01; done; } "
                 "< timeseries.csv &\n"
                 "sh -c 'echo $$ > pid; exec \"$0\" paths.txt' '" +
                 H2STATION_BINARY +
                 "' > stdout.txt\n"
                 "status=$?\nwait\nexit $status\n");
    EXPECT_EQ(status, c.status);
    // The day was cut short, so not even part of the hourly file may appear under its final name.
    EXPECT_FALSE(fs::exists(run.hourlyFile));
    EXPECT_FALSE(run.anyTemporaryFile());
  }
}

// The three cases fail at different times: before the day starts, at a write the program sees
// fail, and by a signal that ends it. In none of them may the files of the earlier run be touched,
// so new output may take their names only once it is complete.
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
    // These are the names the paths file gives for the outputs, so a run that opened them directly
    // would empty them at once.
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
  // `>&-` starts the program without descriptor 1. The system gives a newly opened file the lowest
  // free number, so an output file could become descriptor 1 and receive the progress display; the
  // checks below look for that.
  EXPECT_EQ(runScript(run, std::string("'") + H2STATION_BINARY + "' paths.txt >&-\n"), 0);
  const std::string timeSeries = testing::readFile(run.timeSeriesFile);
  // The heading must be the very first text, with nothing printed ahead of it.
  EXPECT_EQ(timeSeries.rfind("Time,LH2 storage mass,", 0), 0u);
  EXPECT_EQ(timeSeries.find("Progress"), std::string::npos);
  // One row for every 20 s of the day's 86400 s makes 4320, and the heading makes 4321 lines. A
  // lost or an extra line changes the count.
  EXPECT_EQ(std::count(timeSeries.begin(), timeSeries.end(), '\n'), 1 + 86400 / 20);
  EXPECT_EQ(testing::readFile(run.hourlyFile), "Time,Number of vehicles,Dispensed mass\n");
}

}  // namespace
}  // namespace h2station

// Every instruction set of the wall sweeps gives the same files: each example station, and the positional
// form of those that have one, run by the program under each set this processor runs.
#include "physics/sweep_isa.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/scratch_directory.h"
#include "support/test_station.h"

namespace h2station {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;
using testing::runProgram;

// Read from the source tree, because the tests themselves work in scratch directories that start
// without any example.
const fs::path kExamples = fs::path(H2STATION_SOURCE_DIR) / "examples";

// A folder counts as an example when it holds a station.toml, so other entries are passed over and
// a new example joins the suite without a change here.
std::vector<std::string> exampleNames() {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(kExamples))
    if (fs::exists(entry.path() / "station.toml")) names.push_back(entry.path().filename().string());
  // directory_iterator gives its entries in no specified order; sorting keeps the order of the
  // generated tests the same between machines.
  std::sort(names.begin(), names.end());
  return names;
}

// Keeps the order of kSweepIsas, and the tests below rely on sse2 coming first in it: the run
// under sse2 sets the reference, and a set ahead of it would be compared with an empty one and
// fail.
std::vector<SweepIsa> isasOfThisProcessor() {
  std::vector<SweepIsa> isas;
  for (const SweepIsa isa : kSweepIsas)
    if (sweepIsaAvailable(isa)) isas.push_back(isa);
  return isas;
}

// Gives a piece of shell such as "export H2STATION_ISA=sse2;". The export hands the variable on to
// the program, and the semicolon lets its command follow.
std::string environmentOf(SweepIsa isa) {
  return "export H2STATION_ISA=" + std::string(sweepIsaName(isa)) + ";";
}

// Every file of `folder` and its text, without the lines of wall time, which differ from run to run.
std::vector<std::pair<std::string, std::string>> filesIn(const fs::path& folder) {
  // A list of pairs, so that one == compares the names, their order and the texts together: a file
  // missing under one set fails as a changed digit does.
  std::vector<std::pair<std::string, std::string>> files;
  for (const std::string& name : testing::namesIn(folder)) {
    std::istringstream text(testing::readFile((folder / name).string()));
    std::string kept;
    // getline drops the line's end and the append puts one back, so a missing newline at the end
    // of a file makes no difference.
    for (std::string line; std::getline(text, line);)
      if (line.find("wall_time_s") == std::string::npos && line.find("wall time") == std::string::npos)
        kept += line + "\n";
    files.emplace_back(name, kept);
  }
  return files;
}

// The parameter is the name of an example's folder.
class EverySweepIsa : public ::testing::TestWithParam<std::string> {};

TEST_P(EverySweepIsa, GivesTheFilesOfTheNarrowest) {
  const testing::ScratchDirectory directory;
  const fs::path example = kExamples / GetParam();
  std::vector<std::pair<std::string, std::string>> narrowest;
  for (const SweepIsa isa : isasOfThisProcessor()) {
    SCOPED_TRACE(std::string(sweepIsaName(isa)));
    // One folder for each set, such as "sse2-out", since the runs of a test share the scratch
    // directory.
    const std::string out = directory.path(std::string(sweepIsaName(isa)) + "-out");
    const ProgramRun run =
        runProgram(directory, "run '" + (example / "station.toml").string() + "' --quiet --out '" + out + "'",
                   environmentOf(isa), 300);
    ASSERT_EQ(run.status, 0) << run.errors;
    const auto files = filesIn(out);
    // Without this, two runs that wrote nothing would compare as equal.
    ASSERT_FALSE(files.empty());
    // The comparison is made inside EXPECT_TRUE so that a failure does not print whole files, and
    // it does not stop the loop, so the wider sets after it are still tried.
    if (isa == SweepIsa::sse2)
      narrowest = files;
    else
      EXPECT_TRUE(files == narrowest) << "the outputs differ from those of sse2";
  }
}

// GoogleTest takes only letters, digits and underscores in these names: "bank-only" becomes
// "bank_only".
std::string testNameOf(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Examples, EverySweepIsa, ::testing::ValuesIn(exampleNames()), testNameOf);

// The program gets a file of paths in place of a command, and without --quiet, so its standard
// output is compared along with the two CSV files.
TEST(EverySweepIsaPositional, GivesTheFilesOfTheNarrowest) {
  for (const char* name : {"bank-only", "gh2-delivery"}) {
    SCOPED_TRACE(name);
    const testing::ScratchDirectory directory;
    directory.write("station.txt", testing::readFile((kExamples / name / "station.txt").string()));
    std::string narrowest;
    for (const SweepIsa isa : isasOfThisProcessor()) {
      SCOPED_TRACE(std::string(sweepIsaName(isa)));
      const std::string series = std::string(sweepIsaName(isa)) + "-series.csv";
      const std::string hourly = std::string(sweepIsaName(isa)) + "-hourly.csv";
      // The order of the lines is fixed: parameter file, none.csv, time series, folder of the
      // property tables, hourly file. The file is written anew for each set.
      const std::string paths =
          directory.write("paths.txt", "station.txt\nnone.csv\n" + series + "\n" +
                                           testing::kCommittedTableDirectory + "\n" + hourly + "\n");
      const ProgramRun run = runProgram(directory, "paths.txt", environmentOf(isa), 300);
      ASSERT_EQ(run.status, 0) << run.errors;
      const std::string files =
          run.output + testing::readFile(directory.path(series)) + testing::readFile(directory.path(hourly));
      if (isa == SweepIsa::sse2)
        narrowest = files;
      else
        EXPECT_TRUE(files == narrowest) << "the outputs differ from those of sse2";
    }
  }
}

// Even --version, which sweeps no wall, ends with status 2, and the message repeats the setting as
// it was given.
TEST(SweepIsaSetting, AnUnknownSetIsRefusedBeforeAnythingRuns) {
  const testing::ScratchDirectory directory;
  const ProgramRun run = runProgram(directory, "--version", "export H2STATION_ISA=avx3;");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.errors.find("H2STATION_ISA=avx3"), std::string::npos) << run.errors;
  const ProgramRun version = runProgram(directory, "--version", "export H2STATION_ISA=sse2;");
  EXPECT_EQ(version.status, 0);
  // The newline in the searched text ties the match to the start of a line.
  EXPECT_NE(version.output.find("\nwall sweeps: sse2"), std::string::npos) << version.output;
}

}  // namespace
}  // namespace h2station

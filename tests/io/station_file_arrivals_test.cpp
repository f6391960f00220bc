// [arrivals] of the station file: an arrival file or generated arrivals, the queue's limits, and every
// problem of them at its place, the arrival file's at its own lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "io/station_file.h"
#include "parameters/parameter_table.h"
#include "station/station.h"
#include "support/scratch_directory.h"
#include "support/test_station.h"

namespace h2station {
namespace {

// The header and the blank line before it are part of what the expected line numbers count, so
// text added here moves the places in EveryProblemIsOneLineAtItsPlace.
std::string stationWith(const std::string& arrivals) {
  return testing::readFile(testing::exampleStationFile("bank-only")) + "\n[arrivals]\n" + arrivals;
}

// Takes notes as well as errors and ends each with a line end, so counting the line ends counts
// the problems.
std::string allProblems(const ResolvedStation& station) {
  std::string lines;
  for (const StationProblem& problem : station.problems) lines += problemLine(problem) + "\n";
  return lines;
}

// Puts the resolved values into a fresh StationParameters, where they can be checked in the units
// the simulation works with.
StationParameters parametersOf(const ResolvedStation& resolved) {
  StationParameters parameters;
  applyParameterValues(resolved.values, parameters);
  return parameters;
}

TEST(StationFileArrivals, AnArrivalFileRelativeToTheStationFileGivesTheDaysVehicles) {
  const testing::ScratchDirectory directory;
  // The rows are out of time order and the second leaves its capacity empty. Both are accepted,
  // and the 600 s row is still lines[0] below, so the rows keep the order of the file.
  directory.write("arrivals.csv", "arrival_s,capacity_kg\n600,6\n30,\n");
  const std::string file = directory.write(
      "station.toml", stationWith("file = \"arrivals.csv\"\nmax_queue = 3\nmax_wait_min = 2.5\n"));
  const ResolvedStation resolved = resolveStationFile(file, {});
  // refused() rather than an empty problem list: notes would be allowed here.
  ASSERT_FALSE(resolved.refused()) << allProblems(resolved);
  EXPECT_EQ(resolved.arrivals.source, ArrivalSource::file);
  EXPECT_EQ(resolved.arrivalFile, directory.path("arrivals.csv"));
  ASSERT_EQ(resolved.arrivals.lines.size(), 2u);
  EXPECT_EQ(resolved.arrivals.lines[0].capacity, 6.0);
  const StationParameters p = parametersOf(resolved);
  EXPECT_EQ(p.maxQueue, 3.0);
  // 2.5 min times 60 is 150 s; max_queue beside it is taken over without a change of unit.
  EXPECT_EQ(p.maxWait, 150.0);  // s
  Station station;
  // The vehicles are not among the parameter values, so applying those values is not enough;
  // fillStation is what hands the arrival plan to the station.
  fillStation(resolved, station);
  EXPECT_EQ(station.arrivalPlan.lines.size(), 2u);
}

TEST(StationFileArrivals, GeneratedArrivalsTakeTheirSeedAndStateOfChargeRange) {
  const testing::ScratchDirectory directory;
  const ResolvedStation resolved = resolveStationFile(
      directory.write("station.toml",
                      stationWith("generate = \"poisson\"\nseed = 7\narrival_soc_percent = [10, 30]\n")),
      {});
  ASSERT_FALSE(resolved.refused()) << allProblems(resolved);
  EXPECT_EQ(resolved.arrivals.source, ArrivalSource::poisson);
  // Must stop the test when the range is absent, because the next line dereferences it.
  ASSERT_TRUE(resolved.arrivals.socRange);
  EXPECT_EQ(*resolved.arrivals.socRange, (SocRange{10.0, 30.0}));
  EXPECT_EQ(parametersOf(resolved).arrivalSeed, 7.0);
  EXPECT_EQ(parametersOf(resolved).arrivalGenerator, 1);
}

TEST(StationFileArrivals, SettingsTurnArrivalsOnWithPathsFromTheWorkingDirectory) {
  const testing::ScratchDirectory directory;
  const std::string list = directory.write("list.csv", "arrival_s\n5\n");
  const std::string file =
      directory.write("station.toml", testing::readFile(testing::exampleStationFile("bank-only")));
  // The path stands without quotes, as does the word poisson further down: a text in a setting
  // needs no TOML quotes. The file itself has no [arrivals] section, so the setting alone brings
  // the arrivals in.
  const ResolvedStation fromFile = resolveStationFile(file, {"arrivals.file=" + list});
  ASSERT_FALSE(fromFile.refused()) << allProblems(fromFile);
  EXPECT_EQ(fromFile.arrivals.lines.size(), 1u);
  const ResolvedStation generated =
      resolveStationFile(file, {"arrivals.generate=poisson", "arrivals.seed=3"});
  ASSERT_FALSE(generated.refused()) << allProblems(generated);
  EXPECT_EQ(generated.arrivals.source, ArrivalSource::poisson);
  // Without [arrivals] the station's day is the schedule's.
  EXPECT_EQ(resolveStationFile(file, {}).arrivals.source, ArrivalSource::none);
}

TEST(StationFileArrivals, EveryProblemIsOneLineAtItsPlace) {
  // The example's [arrivals] header is line 210, its keys follow.
  const struct {
    const char* name;
    std::string arrivals;  // the [arrivals] section
    std::string list;      // arrivals.csv
    std::vector<std::string> settings;
    // The colon at the end closes the line number, so 227 cannot match 2270. The column after it
    // is not checked.
    std::string place;  // the file and line of the problem, in the scratch folder
    // May stop in the middle of the message, even of a number: "arrives at 4.0" leaves the further
    // digits open.
    std::string says;   // the key and what is wrong
  } cases[] = {
      {"a file and a generator",
       "file = \"arrivals.csv\"\ngenerate = \"poisson\"\nseed = 1\n",
       "arrival_s\n5\n",
       {},
       "station.toml:227:",
       "arrivals.generate: is given together with arrivals.file"},
      {"a generator without a seed",
       "generate = \"poisson\"\n",
       "",
       {},
       "station.toml:225:",
       "arrivals.seed: is missing; generated arrivals need it"},
      {"a queue without arrivals",
       "max_queue = 2\n",
       "",
       {},
       "station.toml:226:",
       "arrivals.max_queue: is given, but the station has no arrivals"},
      {"a range the wrong way round",
       "generate = \"poisson\"\nseed = 1\narrival_soc_percent = [30, 10]\n",
       "",
       {},
       "station.toml:228:",
       "arrivals.arrival_soc_percent: is [30, 10] %; it must rise"},
      {"a range that reaches the target",
       "generate = \"poisson\"\nseed = 1\narrival_soc_percent = [10, 95]\n",
       "",
       {},
       "station.toml:228:",
       "arrivals.arrival_soc_percent: is [10, 95] %; it reaches the target of 95 %"},
      {"a range of one number",
       "generate = \"poisson\"\nseed = 1\narrival_soc_percent = 10\n",
       "",
       {},
       "station.toml:228:",
       "arrivals.arrival_soc_percent: must be an array of two numbers"},
      {"a seed with a fraction",
       "generate = \"poisson\"\nseed = 1.5\n",
       "",
       {},
       "station.toml:227:",
       "arrivals.seed: must be a whole number"},
      {"a negative queue",
       "file = \"arrivals.csv\"\nmax_queue = -1\n",
       "arrival_s\n5\n",
       {},
       "station.toml:227:",
       "arrivals.max_queue: is -1"},
      {"a wait longer than the day",
       "file = \"arrivals.csv\"\nmax_wait_min = 2000\n",
       "arrival_s\n5\n",
       {},
       "station.toml:227:",
       "arrivals.max_wait_min: is 2000 min"},
      {"an arrival file that is not there",
       "file = \"missing.csv\"\n",
       "",
       {},
       "station.toml:226:",
       "arrivals.file: cannot read"},
      {"a time outside the day",
       "file = \"arrivals.csv\"\n",
       "arrival_s\n5\n90000\n",
       {},
       "arrivals.csv:3:",
       "arrival_s: is 90000 s, outside the day"},
      {"an arrival at the target",
       "file = \"arrivals.csv\"\n",
       "arrival_s,arrival_soc_percent\n5,95\n",
       {},
       "arrivals.csv:2:",
       "arrival_soc_percent: the vehicle arrives at 95 % state of charge, at or above its target of 95 %"},
      {"an arrival above a target of its own",
       "file = \"arrivals.csv\"\n",
       "arrival_s,target_soc_percent\n5,3\n",
       {},
       "arrivals.csv:2:",
       "arrival_s: the vehicle arrives at 4.0"},
      {"a pressure above the working pressure",
       "file = \"arrivals.csv\"\n",
       "arrival_s,tank_class,arrival_pressure_mpa\n5,H35,40\n",
       {},
       "arrivals.csv:2:",
       "arrival_pressure_mpa: is 40 MPa, above the 35 MPa working pressure"},
      {"more arrivals than a day may have",
       "generate = \"poisson\"\nseed = 1\n",
       "",
       {"demand.scale=10000"},
       "station.toml:226:",
       "arrivals.generate: the demand makes more than 100000 arrivals"},
  };
  for (const auto& c : cases) {
    const testing::ScratchDirectory directory;
    // Without a list no arrivals.csv is written, so the generator cases could not read one by
    // mistake.
    if (!c.list.empty()) directory.write("arrivals.csv", c.list);
    const ResolvedStation resolved =
        resolveStationFile(directory.write("station.toml", stationWith(c.arrivals)), c.settings);
    // A failed ASSERT leaves the whole test, so the cases after it do not run; the EXPECTs below
    // let the loop go on.
    ASSERT_TRUE(resolved.refused()) << c.name;
    const std::string lines = allProblems(resolved);
    // With rfind at position 0 the place must open the text, which makes it the place of the first
    // problem.
    EXPECT_EQ(lines.rfind((directory.root / c.place).string(), 0), 0u) << c.name << "\n" << lines;
    // The ": " in front ties the key to the end of the place, so a longer key that merely ends in
    // the same words does not match.
    EXPECT_NE(lines.find(": " + c.says), std::string::npos) << c.name << "\n" << lines;
    // Notes count too: a case must bring neither a second error nor a note beside the one it is
    // about.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << c.name << "\n" << lines;
  }
}

TEST(StationFileArrivals, AStateOfChargeRangeBesideAFileIsNotedAsNotUsed) {
  const testing::ScratchDirectory directory;
  directory.write("arrivals.csv", "arrival_s\n5\n");
  const ResolvedStation resolved = resolveStationFile(
      directory.write("station.toml",
                      stationWith("file = \"arrivals.csv\"\narrival_soc_percent = [5, 20]\n")),
      {});
  ASSERT_FALSE(resolved.refused()) << allProblems(resolved);
  // The range is in the file and is valid, but it serves generated arrivals; beside a list it has
  // no effect, which is worth a note and not a refusal.
  EXPECT_NE(allProblems(resolved).find("note: arrivals.arrival_soc_percent: is not used"), std::string::npos)
      << allProblems(resolved);
}

}  // namespace
}  // namespace h2station

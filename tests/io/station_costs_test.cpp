// The cost figures of a station: the shipped cost file names a source for every figure and gives them
// all; a cost file, the [cost] section and the settings go over it in that order, a figure given one
// way replacing its alternative; every figure a layer cannot take is one line naming its key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "io/station_file.h"
#include "parameters/cost_inputs.h"
#include "support/scratch_directory.h"
#include "support/test_station.h"

namespace h2station {
namespace {

// The bank-only example as a station file in `directory`, with `extra` after it (a [cost] section).
std::string stationWith(const testing::ScratchDirectory& directory, const std::string& extra) {
  return directory.write("station.toml",
                         testing::readFile(testing::exampleStationFile("bank-only")) + "\n" + extra);
}

// Notes are left out, so a station that is merely noted counts here as one without errors. The
// lines keep the order of `problems`.
std::vector<std::string> errorLines(const ResolvedStation& station) {
  std::vector<std::string> lines;
  for (const StationProblem& problem : station.problems)
    if (problem.severity == Severity::error) lines.push_back(problemLine(problem));
  return lines;
}

// Checks the shipped file twice: as read by readCostFigures, then as raw text, because the
// comments that name the sources are not part of the figures that come back.
TEST(ShippedCostFile, GivesEveryFigureAndNamesTheSourceOfEach) {
  const CostFigures figures = readCostFigures(defaultCostFile());
  for (const StationProblem& problem : figures.problems) ADD_FAILURE() << problemLine(problem);
  // Stays empty although the storage costs per m³ are not in the file: a figure counts as given
  // when one of its two ways is.
  EXPECT_TRUE(missingCostKeys(figures.cost).empty());
  // Every `key = value` line has a "# source:" line in the comment right above it.
  std::istringstream lines(testing::readFile(defaultCostFile()));
  // Set by a source line and used up by the next figure, so one source cannot cover two figures in
  // a row.
  bool sourced = false;
  int figuresSeen = 0;
  for (std::string line; std::getline(lines, line);) {
    // rfind with position 0 can match at the start alone, which makes it a prefix test. A source
    // line goes on to the skip below, since it begins with '#'.
    if (line.rfind("# source:", 0) == 0) sourced = true;
    if (line.empty() || line[0] == '#') continue;
    // A source above a section header does not count for the first key below that header; the key
    // needs its own.
    if (line[0] == '[') {
      sourced = false;
      continue;
    }
    // Whatever is not blank, a comment or a header counts as a figure. The 24 hourly prices would
    // therefore have to stand on one line: a continuation line would be taken for a figure without
    // a source and raise the count.
    EXPECT_TRUE(sourced) << "no source for: " << line;
    sourced = false;
    ++figuresSeen;
  }
  // Every cost key but the alternatives per m³ of the storage.
  EXPECT_EQ(figuresSeen, kCostKeyCount - 3);
}

// dispenser_each is given in three layers above the shipped one (5, 7, 9), so the value left at
// the end shows the order; the other keys are given in one layer each, to show that a layer leaves
// alone what it does not name.
TEST(StationCosts, ACostFileTheSectionAndTheSettingsGoOverTheShippedFigures) {
  const testing::ScratchDirectory directory;
  const CostInputs shipped = readCostFigures(defaultCostFile()).cost;
  directory.write("costs.toml",
                  "electricity_per_kwh = 0.2\ndispenser_each = 5\n[storage_per_m3]\nhp = 3000\n");
  const std::string station =
      stationWith(directory, "[cost]\nfile = \"costs.toml\"\ndispenser_each = 7\ncurrency = \"EUR\"\n");
  const ResolvedStation resolved =
      resolveStationFile(station, {"cost.dispenser_each=9", "cost.storage_per_kg.mp=1"});
  // The message after << is evaluated when the assertion fails, so front() is not called on an
  // empty vector.
  ASSERT_TRUE(errorLines(resolved).empty()) << errorLines(resolved).front();
  const CostInputs& c = resolved.cost;
  EXPECT_EQ(c.electricityPerKwh[0], 0.2);   // the cost file
  EXPECT_EQ(c.electricityPerKwh[23], 0.2);  // one number for every hour
  EXPECT_EQ(c.currency, "EUR");             // the section
  EXPECT_EQ(c.dispenserEach, 9.0);          // the setting over the section over the cost file
  EXPECT_EQ(c.chillerPerKw, shipped.chillerPerKw);
  // A figure given one way replaces its alternative below it.
  EXPECT_EQ(c.hpStoragePerM3, 3000.0);
  // A cost that is not given is NaN. NaN is unequal to itself, so this needs isnan where the other
  // figures use EXPECT_EQ.
  EXPECT_TRUE(std::isnan(c.hpStoragePerKg));
  EXPECT_EQ(c.mpStoragePerKg, 1.0);
  EXPECT_EQ(resolved.costFile, directory.path("costs.toml"));
  // Both the key's lookup and its index are used unchecked, so `key` must be one that findCostKey
  // knows.
  const auto sourceOf = [&](std::string_view key) {
    return resolved.costSources[costKeyIndex(*findCostKey(key))];
  };
  // A place is file:line:column of the value, counted from 1: "electricity_per_kwh" has 19
  // characters and " = " has 3, so 0.2 begins at column 23.
  EXPECT_EQ(sourceOf("electricity_per_kwh").place, directory.path("costs.toml") + ":1:23");
  EXPECT_EQ(sourceOf("dispenser_each").origin, ValueOrigin::setting);
  // The replaced figure loses its source along with its value; otherwise a listing would still
  // credit the shipped file with a cost that is no longer used.
  EXPECT_EQ(sourceOf("storage_per_kg.hp").origin, ValueOrigin::absent);
  EXPECT_EQ(sourceOf("chiller_per_kw").origin, ValueOrigin::costFile);
  // The line and column are left open, so that the shipped file can be edited without changing
  // this test.
  EXPECT_EQ(sourceOf("chiller_per_kw").place.rfind(defaultCostFile() + ":", 0), 0u);
}

TEST(StationCosts, TwentyFourPricesGiveEachHourItsOwn) {
  const testing::ScratchDirectory directory;
  std::string hours = "0";
  // Gives "0, 1, ..., 23": the price equals its hour, so a shifted, reversed or repeated array
  // shows at once.
  for (int h = 1; h < 24; ++h) hours += ", " + std::to_string(h);
  const ResolvedStation resolved =
      resolveStationFile(stationWith(directory, "[cost]\nelectricity_per_kwh = [" + hours + "]\n"), {});
  ASSERT_TRUE(errorLines(resolved).empty()) << errorLines(resolved).front();
  for (int h = 0; h < 24; ++h) EXPECT_EQ(resolved.cost.electricityPerKwh[h], h);
}

TEST(StationCosts, EveryFigureALayerCannotTakeIsOneLineNamingItsKey) {
  std::string hours = "0.1";
  // The bad price sits in hour 5, but the expected place is column 23, the opening bracket of the
  // array; it is the message that names the hour.
  for (int h = 1; h < 24; ++h) hours += h == 5 ? ", -1" : ", 0.1";
  // "@1" in `line` stands for the line of the section's first key and "@2" for the one after it.
  // Columns are written out: in "storage_per_m3.lp = 2" the key takes 17 characters and " = " 3,
  // so the value is at 21.
  const struct {
    const char* name;
    std::string section;                // the [cost] section of the station file
    std::string costFile;               // costs.toml, named by the section when not empty
    std::vector<std::string> settings;  // over the file
    std::string line;                   // the one error ($: the scratch directory)
  } cases[] = {
      {"a negative price",
       "",
       "",
       {"cost.dispenser_each=-1"},
       "--set: cost.dispenser_each: is -1; it must be at least 0"},
      {"a negative hydrogen price",
       "",
       "",
       {"cost.hydrogen_per_kg.gh2=-8"},
       "--set: cost.hydrogen_per_kg.gh2: is -8; it must be at least 0"},
      {"a lifetime of zero",
       "",
       "",
       {"cost.lifetime_years=0"},
       "--set: cost.lifetime_years: is 0 years; it must be at least 1 and at most 200"},
      {"a discount rate above 1",
       "",
       "",
       {"cost.discount_rate=1.5"},
       "--set: cost.discount_rate: is 1.5; it must be at least 0 and at most 1"},
      {"no operating day",
       "",
       "",
       {"cost.operating_days_per_year=0"},
       "--set: cost.operating_days_per_year: is 0 days; it must be at least 1 and at most 366"},
      {"an installation factor below 1",
       "",
       "",
       {"cost.installation_factor=0.5"},
       "--set: cost.installation_factor: is 0.5; it must be at least 1"},
      {"a negative electricity price",
       "",
       "",
       {"cost.electricity_per_kwh=-0.1"},
       "--set: cost.electricity_per_kwh: is -0.1; it must be at least 0"},
      {"a negative price in one hour",
       "electricity_per_kwh = [" + hours + "]\n",
       "",
       {},
       "$/station.toml:@1:23: cost.electricity_per_kwh: the value of hour 5 is -1; it must be at least 0"},
      {"prices of two hours",
       "",
       "",
       {"cost.electricity_per_kwh=[0.1, 0.2]"},
       "--set: cost.electricity_per_kwh: holds 2 values; it must hold 24, one for each hour from 0 to 23"},
      {"a currency that is no text",
       "currency = 3\n",
       "",
       {},
       "$/station.toml:@1:12: cost.currency: must be a text in quotes, not the whole number 3"},
      {"a price that is no number",
       "chiller_per_kw = \"cheap\"\n",
       "",
       {},
       "$/station.toml:@1:18: cost.chiller_per_kw: must be a number, not the text \"cheap\""},
      {"an unknown key of the section",
       "dispnser_each = 1\n",
       "",
       {},
       "$/station.toml:@1:1: cost.dispnser_each: unknown key; did you mean cost.dispenser_each?"},
      {"an unknown key of a cost file",
       "",
       "dispenser_eech = 1\n",
       {},
       "$/costs.toml:1:1: dispenser_eech: unknown cost key; did you mean dispenser_each?"},
      {"both ways of one figure in a cost file",
       "",
       "[storage_per_kg]\nhp = 1\n[storage_per_m3]\nhp = 2\n",
       {},
       "$/costs.toml:4:6: storage_per_m3.hp: is given together with storage_per_kg.hp; give one of them"},
      {"both ways of one figure in the section",
       "storage_per_kg.lp = 1\nstorage_per_m3.lp = 2\n",
       "",
       {},
       "$/station.toml:@2:21: cost.storage_per_m3.lp: is given together with cost.storage_per_kg.lp; give "
       "one "
       "of them"},
      {"a negative price in a cost file",
       "",
       "lh2_storage_per_kg = -5\n",
       {},
       "$/costs.toml:1:22: lh2_storage_per_kg: is -5; it must be at least 0"},
      {"a cost file that is not there",
       "file = \"none.toml\"\n",
       "",
       {},
       "$/station.toml:@1:8: cost.file: cannot read the cost file $/none.toml: No such file or directory"},
      {"a cost file that is no TOML", "", "dispenser_each = \n", {}, "$/costs.toml:1:18: dispenser_each: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::ScratchDirectory directory;
    std::string section = c.section;
    if (!c.costFile.empty()) {
      directory.write("costs.toml", c.costFile);
      // `file` goes in as the first key, which would move a case's own keys down to @2 and beyond.
      // No case here gives both a section and a cost file, so @1 stays the first key the case
      // wrote.
      section = "file = \"costs.toml\"\n" + section;
    }
    const ResolvedStation resolved =
        resolveStationFile(stationWith(directory, section.empty() ? "" : "[cost]\n" + section), c.settings);
    // The section follows the example's lines, a blank line and its header.
    const std::string example = testing::readFile(testing::exampleStationFile("bank-only"));
    // Plus 3 passes the blank line and the header and lands on the first key: 223 line ends give
    // 226.
    const auto firstKey = std::count(example.begin(), example.end(), '\n') + 3;
    std::string expected = c.line;
    // Turns "$/station.toml:@1:23:" into a full place such as <directory>/station.toml:226:23:.
    // The search goes on one character after each replacement, so a mark may occur several times,
    // as "$" does for the missing cost file.
    for (const auto& [mark, text] : {std::pair<std::string, std::string>{"$", directory.root.string()},
                                     {"@1", std::to_string(firstKey)},
                                     {"@2", std::to_string(firstKey + 1)}})
      for (std::size_t at = expected.find(mark); at != std::string::npos; at = expected.find(mark, at + 1))
        expected.replace(at, mark.size(), text);
    const std::vector<std::string> errors = errorLines(resolved);
    // Exactly one error: a second line that follows from the first, such as a missing figure after
    // an unreadable cost file, would fail here.
    ASSERT_EQ(errors.size(), 1u) << (errors.empty() ? "no error" : errors.front() + " and more");
    // Compares the beginning of the line, so the case of the cost file that is no TOML can fix the
    // place and key and leave the parser's wording open.
    EXPECT_EQ(errors.front().substr(0, expected.size()), expected);
  }
}

}  // namespace
}  // namespace h2station

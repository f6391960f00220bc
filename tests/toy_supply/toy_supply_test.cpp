// A sixth supply added as a newcomer would: its own file (toy_supply.h, toy_supply.cpp) and its row in
// this build's copy of the supply list, nothing else. The step runs it, the time series and the progress
// display show its total, in their places.
#include "storage/toy_supply.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "day/day_loop.h"
#include "observers/console.h"
#include "storage/supplies.h"
#include "support/test_station.h"

namespace h2station {
namespace {

// Blank lines inside the text are kept, but a final newline adds no empty last line.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

TEST(ToySupply, ChangesNothingOfTheSupplyListButItsIncludeAndItsRow) {
  const std::vector<std::string> station =
      linesOf(testing::readFile(std::string(H2STATION_SOURCE_DIR) + "/src/storage/supply_list.h"));
  std::vector<std::string> toy = linesOf(
      testing::readFile(std::string(H2STATION_SOURCE_DIR) + "/tests/toy_supply/storage/supply_list.h"));
  // Each entry must equal a whole line, including the four-space indent of the table row.
  const std::vector<std::string> added = {
      "// The toy build's supply table: the station's, with the toy supply's include and row added.",
      "#include \"storage/toy_supply.h\"", "    &kToySupply,"};
  // Each pass erases one occurrence and searches afresh, since erase invalidates the iterator. A
  // duplicated addition would therefore stay in toy and fail the comparison below, which also
  // checks the order of the remaining lines.
  for (const std::string& line : added) {
    const auto found = std::find(toy.begin(), toy.end(), line);
    ASSERT_NE(found, toy.end()) << line;
    toy.erase(found);
  }
  EXPECT_EQ(toy, station);
}

TEST(ToySupply, IsTheTableRowAfterTheStationsOwn) {
  // The toy's code is kLastSupplyCode + 1, so with this many rows its row sits at index code − 1.
  ASSERT_EQ(supplies().size(), static_cast<std::size_t>(kLastSupplyCode) + 1);
  EXPECT_EQ(supplies().back(), &kToySupply);
  EXPECT_EQ(supplyOf(kToySupplyMode), &kToySupply);
}

TEST(ToySupply, ItsTotalStandsInTheTimeSeriesBeforeTheAmbientAndOnTheProgressDisplay) {
  StationParameters parameters = testing::bankOnlyParameters();
  parameters.supplyMode = kToySupplyMode;
  testing::TestStation station = testing::makeStation(parameters);
  // The cast truncates the steps per hour before the integer halving: a 1 s time step gives 3600 /
  // 2 = 1800 steps.
  const int steps = static_cast<int>(kSecondsPerHour / station->state.timeStep) / 2;  // half an hour
  for (int step = 0; step < steps; ++step) runStep(*station, station.observers());
  const std::vector<std::string> rows = linesOf(testing::writtenText(station.timeSeries.get()));
  ASSERT_GE(rows.size(), 2u);
  // The leading comma makes the match start at a column boundary.
  EXPECT_NE(rows[0].find(",Amount supplied in pipeline,Toy amount,Ambient temp"), std::string::npos)
      << rows[0];
  std::vector<std::string> last;
  std::istringstream cells(rows.back());
  for (std::string cell; std::getline(cells, cell, ',');) last.push_back(cell);
  ASSERT_GE(last.size(), 2u);
  // The ambient temperature fills the last cell, so the toy's total is the one before it: 0.5 h at
  // 1 kg an hour, with two decimals.
  EXPECT_EQ(last[last.size() - 2], "0.50");

  testing::TestFile display(std::tmpfile(), &std::fclose);
  ProgressDisplay(display.get()).progressPoint(*station);
  const std::vector<std::string> shown = linesOf(testing::writtenText(display.get()));
  // The search needs the whole line, indent included. The two assertions after it keep the
  // iterator valid to dereference, and the toy's line must follow immediately, here with one
  // decimal.
  const auto produced = std::find(shown.begin(), shown.end(), "  Amount of H2 produced: 0.0 kg");
  ASSERT_NE(produced, shown.end());
  ASSERT_NE(produced + 1, shown.end());
  EXPECT_EQ(*(produced + 1), "  Amount of H2 from the toy: 0.5 kg");
}

}  // namespace
}  // namespace h2station

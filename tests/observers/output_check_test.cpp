// The time series' check of its file: a failed write or a file past its bound ends the day at the next
// progress point, or, for a station-file run, the file ends within its bound and the day goes on; rows
// every S seconds give each interval's means.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "day/day_loop.h"
#include "observers/time_series.h"
#include "station/station.h"
#include "support/test_station.h"

namespace h2station {
namespace {

TEST(OutputCheck, AFailedWriteOrATimeSeriesPastItsBoundEndsTheDayAtTheNextCheck) {
  const struct {
    const char* name;
    TimeSeriesFailure expected;
  } cases[] = {{"read-only file", TimeSeriesFailure::writeError},
               {"past the bound", TimeSeriesFailure::tooLarge},
               {"healthy", TimeSeriesFailure::none}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TestStation test = testing::makeStation(testing::bankOnlyParameters());
    testing::TestFile readOnly(std::fopen("/dev/null", "r"), &std::fclose);
    TimeSeriesWriter rows(c.expected == TimeSeriesFailure::writeError ? readOnly.get()
                                                                      : test.timeSeries.get());
    rows.runStarted(*test);
    // Seeking writes nothing: the file only reports a position beyond the bound.
    if (c.expected == TimeSeriesFailure::tooLarge) {
      ASSERT_EQ(fseeko(test.timeSeries.get(), kMostTimeSeriesBytes + 1, SEEK_SET), 0);
    }
    DayObserver* const observers[] = {&rows};
    const int checkStep = 900;  // the first progress point
    while (test->state.running && test->state.stepCount < checkStep + 1) runStep(*test, observers);
    EXPECT_EQ(rows.failure(), c.expected);
    EXPECT_EQ(test->state.running, c.expected == TimeSeriesFailure::none);
    if (c.expected != TimeSeriesFailure::none) {
      EXPECT_EQ(test->state.stepCount, checkStep);
    }
  }
}

std::string textOf(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char buffer[1 << 16];
  while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, file)) text.append(buffer, read);
  return text;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs a whole bank-only day with each writer on a file of its own; returns the files' text.
std::vector<std::string> dayWrittenBy(const std::vector<TimeSeriesOptions>& options) {
  testing::TestStation test = testing::makeStation(testing::bankOnlyParameters());
  std::vector<testing::TestFile> files;
  std::vector<TimeSeriesWriter> writers;
  writers.reserve(options.size());
  std::vector<DayObserver*> observers;
  for (const TimeSeriesOptions& o : options) {
    files.emplace_back(std::tmpfile(), &std::fclose);
    observers.push_back(&writers.emplace_back(files.back().get(), o));
  }
  for (DayObserver* observer : observers) observer->runStarted(*test);
  while (test->state.running) runStep(*test, observers);
  for (DayObserver* observer : observers) observer->runEnded(*test);
  for (const TimeSeriesWriter& writer : writers) EXPECT_EQ(writer.failure(), TimeSeriesFailure::none);
  std::vector<std::string> texts;
  for (const testing::TestFile& file : files) texts.push_back(textOf(file.get()));
  return texts;
}

TEST(OutputCheck, AStationFileRunsTimeSeriesEndsAtItsLastWholeRowWithinTheBoundAndTheDayGoesOn) {
  testing::TestStation test = testing::makeStation(testing::bankOnlyParameters());
  const testing::TestFile file(std::tmpfile(), &std::fclose);
  const TimeSeriesOptions bounded{ColumnHeader::names, 0.0, false, 5000};
  TimeSeriesWriter rows(file.get(), bounded);
  DayObserver* const observers[] = {&rows};
  rows.runStarted(*test);
  while (test->state.running) runStep(*test, observers);
  EXPECT_GE(test->state.clock, 86400.0);  // the day ran to its end
  const std::string text = textOf(file.get());
  EXPECT_LE(text.size(), 5000u);
  EXPECT_GT(text.size(), 4500u);  // a row is some 200 bytes
  EXPECT_EQ(text.back(), '\n');
  EXPECT_TRUE(text.starts_with("time_s,lh2_storage_mass_kg,hp1_pressure_mpa,")) << text.substr(0, 80);
  const std::vector<std::string> lines = linesOf(text);
  EXPECT_EQ(std::stod(lines.back().substr(0, lines.back().find(','))), rows.endedAt());
}

TEST(OutputCheck, RowsEverySSecondsAreTheMeansOfTheIntervalsStepsAndTotalsTheirLastValue) {
  const std::vector<std::string> texts =
      dayWrittenBy({TimeSeriesOptions{}, TimeSeriesOptions{ColumnHeader::titles, 1.0},
                    TimeSeriesOptions{ColumnHeader::titles, 60.0}});
  const std::vector<std::string> plain = linesOf(texts[0]), everySecond = linesOf(texts[1]),
                                 everyMinute = linesOf(texts[2]);
  ASSERT_EQ(everySecond.size(), 1u + 86400u);
  ASSERT_EQ(everyMinute.size(), 1u + 1440u);
  EXPECT_EQ(everySecond[0], plain[0]);
  // The rows the day writes are among those of every second, byte for byte.
  std::size_t found = 0;
  for (std::size_t r = 1; r < plain.size(); ++r) {
    const double time = std::stod(plain[r]);
    const auto second = static_cast<std::size_t>(time + 0.5);
    if (second >= 1 && second < everySecond.size() && everySecond[second] == plain[r]) ++found;
  }
  EXPECT_EQ(found, plain.size() - 1);
  // A minute's row: the mean of its seconds' pressures, the last dispensed total.
  const auto column = [](const std::string& line, int k) {
    std::istringstream in(line);
    std::string cell;
    for (int i = 0; i <= k; ++i) std::getline(in, cell, ',');
    return std::stod(cell);
  };
  const auto indexOf = [&](const std::string& title) {
    const std::string header = "," + plain[0] + ",";
    const std::size_t at = header.find("," + title + ",");
    return static_cast<int>(
               std::count(header.begin(), header.begin() + static_cast<std::ptrdiff_t>(at) + 1, ',')) -
           1;
  };
  const int hp1 = indexOf("HP1 press"), dispensed = indexOf("Mass Dispensed");
  ASSERT_EQ(hp1, 2);
  ASSERT_GT(dispensed, hp1);
  for (std::size_t minute : {std::size_t{1}, std::size_t{480}, std::size_t{1440}}) {
    SCOPED_TRACE(minute);
    double sum = 0.0;
    for (std::size_t s = (minute - 1) * 60 + 1; s <= minute * 60; ++s) sum += column(everySecond[s], hp1);
    EXPECT_NEAR(column(everyMinute[minute], hp1), sum / 60.0, 0.001);
    EXPECT_EQ(column(everyMinute[minute], 0), 60.0 * static_cast<double>(minute));
    EXPECT_EQ(column(everyMinute[minute], dispensed), column(everySecond[minute * 60], dispensed));
  }
}

}  // namespace
}  // namespace h2station

// Runs of several days and weather by the hour: a run's first day is the one-day run, everything carries
// over midnight, each day's hydrogen balance closes, the daily limits count each day, and the ambient
// temperature of the hour is what the day sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/units.h"
#include "day/day_form.h"
#include "io/result_files.h"
#include "io/station_file.h"
#include "observers/day_results.h"
#include "observers/hourly_rows.h"
#include "observers/time_series.h"
#include "station/station.h"
#include "support/scratch_directory.h"
#include "support/test_station.h"

namespace h2station {
namespace {

constexpr double kDay = 86400.0;  // s

// A run of an example station file in memory, with the observers of `h2station run` and of Python.
struct RecordedRun {
  ResolvedStation resolved;
  std::unique_ptr<Station> station = std::make_unique<Station>();
  DayResults results;
  TimeSeriesRecorder series;
  HourlyRecorder hourly;
};

std::unique_ptr<RecordedRun> runExample(const std::string& example,
                                        const std::vector<std::string>& settings = {}) {
  auto run = std::make_unique<RecordedRun>();
  // The full start: these days are compared with the day of the parameter file and with each other.
  std::vector<std::string> given{"day.start=full"};
  given.insert(given.end(), settings.begin(), settings.end());
  run->resolved = resolveStationFile(testing::exampleStationFile(example), given);
  for (const StationProblem& problem : run->resolved.problems)
    EXPECT_NE(problem.severity, Severity::error) << problemLine(problem);
  fillStation(run->resolved, *run->station);
  ResultsObserver collector(run->results);
  DayObserver* const observers[] = {&collector, &run->series, &run->hourly};
  EXPECT_FALSE(runDayForm(*run->station, chooseDayForm(run->station->parameters), observers).has_value());
  return run;
}

std::string daysSetting(int days) {
  return "day.days=" + std::to_string(days);
}

// 24 hourly values of `day.ambient_c`: `hot` °C from `from` to before `to`, else `base` °C.
std::string ambientSetting(double base, double hot = 0.0, int from = 0, int to = 0) {
  std::string text = "day.ambient_c=[";
  for (int h = 0; h < kHoursPerDay; ++h)
    text += (h > 0 ? "," : "") + std::to_string(h >= from && h < to ? hot : base);
  return text + "]";
}

template <typename Write>
std::string written(Write write) {
  const testing::TestFile file(std::tmpfile(), &std::fclose);
  write(file.get());
  return testing::writtenText(file.get());
}

// The fields of a fill, its day aside.
std::vector<double> fillFields(const FillRecord& f) {
  return {static_cast<double>(f.fill),
          static_cast<double>(f.hour),
          static_cast<double>(f.position),
          f.startTime,
          f.endTime,
          f.mass,
          f.neededMass,
          f.initialPressure,
          f.finalPressure,
          f.initialSoc,
          f.finalSoc,
          f.peakGasTemperature,
          f.peakPressure,
          static_cast<double>(f.endReason)};
}

std::vector<std::vector<double>> fillsOfDay(const DayResults& results, int day) {
  std::vector<std::vector<double>> fills;
  for (const FillRecord& f : results.fills)
    if (f.day == day) fills.push_back(fillFields(f));
  return fills;
}

std::vector<std::string> eventsUpTo(const DayResults& results, double time) {
  std::vector<std::string> events;
  for (const EventRecord& e : results.events)
    if (e.time <= time)
      events.push_back(std::to_string(e.time) + " " + eventKindWord(e.kind) + " " + eventDetail(e) + " " +
                       std::to_string(e.mass));
  return events;
}

// The recorded time-series values of the rows up to `time`.
std::vector<double> rowsUpTo(const TimeSeriesRecorder& series, double time) {
  const std::size_t columns = series.layout().titles.size();
  std::vector<double> values;
  for (std::size_t r = 0; r < series.rows() && series.value(r, 0) <= time; ++r)
    for (std::size_t c = 0; c < columns; ++c) values.push_back(series.value(r, c));
  return values;
}

// The storage a run moves, to which its rounding is compared.
double balanceScale(const DayResults& results) {
  return 1.0 + results.summary.storageStart + results.summary.dispensed;
}

// Day 1 of a run of two days is the run of one day up to its midnight: its fills, its events, its
// time-series and hourly rows. The second day starts from the storage the first ended with, and the
// hydrogen balance closes for each day and for the run.
TEST(Days, TheFirstOfTwoDaysIsTheOneDayRunAndTheSecondGoesOnFromIt) {
  for (const char* example : {"gh2-delivery", "trailer-groups", "booster-lh2-pump"}) {
    SCOPED_TRACE(example);
    const std::unique_ptr<RecordedRun> one = runExample(example);
    const std::unique_ptr<RecordedRun> two = runExample(example, {daysSetting(2)});
    ASSERT_EQ(two->results.days.size(), 2u);
    ASSERT_EQ(one->results.days.size(), 1u);

    EXPECT_EQ(fillsOfDay(two->results, 1), fillsOfDay(one->results, 1));
    EXPECT_FALSE(fillsOfDay(two->results, 2).empty());
    EXPECT_EQ(eventsUpTo(two->results, kDay), eventsUpTo(one->results, kDay));
    EXPECT_EQ(rowsUpTo(two->series, kDay), rowsUpTo(one->series, kDay));
    const auto firstDay = [](const HourlyRecorder& r) {
      std::vector<double> rows;
      for (const HourlyRow& row : r.rows())
        if (row.hour < kHoursPerDay)
          rows.insert(rows.end(), {double(row.hour), double(row.vehicle), row.mass});
      return rows;
    };
    EXPECT_EQ(firstDay(two->hourly), firstDay(one->hourly));

    const DayRecord& first = two->results.days[0];
    const DayRecord& second = two->results.days[1];
    EXPECT_EQ(second.storageStart, first.storageEnd);
    EXPECT_EQ(first.storageStart, one->results.summary.storageStart);
    const double scale = balanceScale(two->results);
    for (const DayRecord& day : two->results.days)
      EXPECT_LE(std::abs(day.balanceError), 1e-9 * scale) << day.day;
    EXPECT_LE(std::abs(two->results.summary.balanceError), 1e-9 * scale);
    EXPECT_LE(two->results.summary.balanceMaxStepError, 1e-9 * scale);
    // The days add up to the run.
    EXPECT_NEAR(first.dispensed + second.dispensed, two->results.summary.dispensed, 1e-9 * scale);
    EXPECT_EQ(first.vehiclesScheduled + second.vehiclesScheduled, two->results.summary.vehiclesScheduled);
    EXPECT_EQ(second.storageEnd, two->results.summary.storageEnd);
  }
}

// The clock runs on: the rows of a run go on past midnight in time order to its end, and the hours of
// the hourly file count from the run's start.
TEST(Days, TimeAndHoursCountFromTheRunsStart) {
  const std::unique_ptr<RecordedRun> run = runExample("bank-only", {daysSetting(3)});
  const TimeSeriesRecorder& series = run->series;
  ASSERT_GT(series.rows(), 3u);
  for (std::size_t r = 1; r < series.rows(); ++r) ASSERT_LT(series.value(r - 1, 0), series.value(r, 0)) << r;
  EXPECT_EQ(series.value(series.rows() - 1, 0), 3 * kDay);
  EXPECT_EQ(run->station->state.clock, 3 * kDay + 1.0);
  int lastHour = -1;
  for (const HourlyRow& row : run->hourly.rows()) {
    EXPECT_GE(row.hour, lastHour);
    lastHour = row.hour;
  }
  EXPECT_GE(lastHour, 2 * kHoursPerDay);
  EXPECT_LT(lastHour, 3 * kHoursPerDay);
  for (const FillRecord& fill : run->results.fills) {
    if (fill.fill == 0) continue;
    EXPECT_EQ(fill.day, static_cast<int>(fill.startTime / kDay) + 1) << fill.fill;
  }
  for (const EventRecord& event : run->results.events)
    EXPECT_EQ(event.day, std::clamp(static_cast<int>(std::ceil(event.time / kDay)), 1, 3)) << event.time;
}

// The deliveries and swaps a station may start are a day's: each day keeps within its limit, and a run
// of days starts more than one day may.
TEST(Days, DailyLimitsCountEachDay) {
  struct Case {
    const char* example;
    bool swaps;  // else deliveries
  } cases[] = {{"gh2-delivery", false}, {"trailer-swap", true}, {"trailer-groups", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.example);
    const std::unique_ptr<RecordedRun> run = runExample(c.example, {daysSetting(2)});
    const DaySummary& s = run->results.summary;
    const int limit = c.swaps ? s.swapLimit : s.gh2DeliveryLimit;
    int total = 0;
    for (const DayRecord& day : run->results.days) {
      const int started = c.swaps ? day.swaps : day.deliveries;
      EXPECT_LE(started, limit) << "day " << day.day;
      total += started;
    }
    EXPECT_GT(total, limit);
    EXPECT_EQ(total, c.swaps ? s.swapsStarted : s.gh2Deliveries);
    EXPECT_TRUE(c.swaps ? s.swapLimitReached : s.gh2DeliveryLimitReached);
  }
}

// The week of the example: its weekend days take the demand of a weekday times their factor, their
// peak leaves vehicles unserved, and the summary reports the storage's trend over the week.
TEST(Days, TheWeekExampleShowsItsWeekendPeakAndItsStorageTrend) {
  const std::unique_ptr<RecordedRun> run = runExample("week-weekend-peak");
  const std::vector<DayRecord>& days = run->results.days;
  ASSERT_EQ(days.size(), 7u);
  const std::vector<double> factors = run->resolved.runInputs.dailyScale;
  ASSERT_EQ(factors.size(), 7u);
  for (const DayRecord& day : days) {
    EXPECT_NEAR(day.demand, days[0].demand * factors[day.day - 1] / factors[0], 1e-9 * day.demand) << day.day;
    if (factors[day.day - 1] == factors[0]) {
      EXPECT_EQ(day.servedToTarget, day.vehiclesScheduled) << day.day;
    }
  }
  EXPECT_LT(days[5].servedToTarget, days[5].vehiclesScheduled) << "the Saturday peak";
  EXPECT_LT(days[5].storageEnd, days[4].storageEnd);
  const DaySummary& s = run->results.summary;
  EXPECT_EQ(s.days, 7);
  EXPECT_EQ(s.storageTrend, storageTrend(days));
  EXPECT_LT(s.storageTrend, 0.0);
  // Held: the trend over the days after the first falls no more than the tolerance a day.
  EXPECT_EQ(s.lastDayHeld, -s.storageTrend <= s.storageTolerance);
  EXPECT_GT(s.storageTolerance, 0.0);
  const std::string json = summaryJson(run->results);
  EXPECT_NE(json.find("\"steady_state\": {\n    \"storage_trend_kg_per_day\": "), std::string::npos) << json;
}

// 24 equal hourly ambient temperatures are the one of the scalar: every file the same.
TEST(Weather, EqualHourlyAmbientsGiveTheScalarsDay) {
  for (const char* example : {"gh2-delivery", "lh2-pump"}) {
    SCOPED_TRACE(example);
    const std::unique_ptr<RecordedRun> scalar = runExample(example, {"day.ambient_c=27.5"});
    const std::unique_ptr<RecordedRun> hourly = runExample(example, {ambientSetting(27.5)});
    EXPECT_EQ(hourly->series.values(), scalar->series.values());
    for (auto write : {writeFillsCsv, writeEventsCsv})
      EXPECT_EQ(written([&](std::FILE* out) { write(out, hourly->results); }),
                written([&](std::FILE* out) { write(out, scalar->results); }));
    EXPECT_EQ(written([&](std::FILE* out) { hourly->hourly.write(out); }),
              written([&](std::FILE* out) { scalar->hourly.write(out); }));
    hourly->results.summary.wallTime = scalar->results.summary.wallTime = 0.0;
    EXPECT_EQ(summaryJson(hourly->results), summaryJson(scalar->results));
  }
}

// A hot afternoon (35 °C from 12 to 17 h, 15 °C otherwise) makes the afternoon's fills hotter than on a
// day at 15 °C; the fills of the night before and after are those of the cool day.
TEST(Weather, AHotAfternoonHeatsTheAfternoonFillsAndLeavesTheNightFills) {
  const std::unique_ptr<RecordedRun> cool = runExample("bank-only", {"day.ambient_c=15"});
  const std::unique_ptr<RecordedRun> hot = runExample("bank-only", {ambientSetting(15, 35, 12, 17)});
  int afternoon = 0, night = 0;
  for (const FillRecord& h : hot->results.fills) {
    if (h.fill == 0) continue;  // never connected: its peak is the ambient's
    const auto same =
        std::find_if(cool->results.fills.begin(), cool->results.fills.end(),
                     [&](const FillRecord& c) { return c.hour == h.hour && c.position == h.position; });
    ASSERT_NE(same, cool->results.fills.end()) << h.hour << " " << h.position;
    if (same->fill == 0) continue;
    const double warmer = h.peakGasTemperature - same->peakGasTemperature;
    if (h.hour >= 12 && h.hour < 17) {
      EXPECT_GT(warmer, 5.0) << "hour " << h.hour;
      ++afternoon;
    } else if (h.hour < 12 || h.hour >= 21) {
      EXPECT_NEAR(warmer, 0.0, 0.1) << "hour " << h.hour;
      ++night;
    }
  }
  EXPECT_GT(afternoon, 10);
  EXPECT_GT(night, 10);
}

// The weather file gives the ambient of every hour of the run, a step at each hour; the banks start at
// its first hour's and the run's last steps keep its last hour's.
TEST(Weather, TheWeatherFileGivesEachHourOfTheRun) {
  const testing::ScratchDirectory scratch;
  std::string text = "hour,ambient_c\n";
  std::vector<double> ambient;
  for (int h = 0; h < 2 * kHoursPerDay; ++h) {
    ambient.push_back(-5.0 + h * 0.75);
    text += std::to_string(h) + "," + std::to_string(ambient.back()) + "\n";
  }
  const std::string weather = scratch.write("weather.csv", text);
  const std::unique_ptr<RecordedRun> run =
      runExample("bank-only", {daysSetting(2), "day.weather_file=" + weather});
  const TimeSeriesRecorder& series = run->series;
  const std::size_t column = series.layout().titles.size() - 1;
  ASSERT_EQ(series.layout().titles[column], "Ambient temp");
  for (std::size_t r = 0; r < series.rows(); ++r) {
    const int hour = std::min(static_cast<int>(series.value(r, 0) / kSecondsPerHour), 2 * kHoursPerDay - 1);
    ASSERT_NEAR(series.value(r, column), std::stod(std::to_string(ambient[hour])), 1e-9)
        << "at " << series.value(r, 0) << " s";
  }
  EXPECT_EQ(run->resolved.values.values[findParameter("day.ambient_c")->position], -5.0);
}

}  // namespace
}  // namespace h2station

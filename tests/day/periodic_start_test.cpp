// The periodic start: the run is repeated from its own end until its storage repeats, the repeating run is
// the one reported, a start that never repeats fails with its rate of fall, and a steady day that passes
// is one a week from full banks passes too.
#include "day/periodic_start.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "day/day_form.h"
#include "io/station_file.h"
#include "observers/day_results.h"
#include "observers/verdict.h"
#include "station/station.h"
#include "support/test_station.h"

namespace h2station {
namespace {

namespace fs = std::filesystem;

struct PeriodicRun {
  std::unique_ptr<Station> station = std::make_unique<Station>();
  DayResults results;
};

std::unique_ptr<PeriodicRun> runExample(const std::string& example,
                                        const std::vector<std::string>& settings = {}) {
  auto run = std::make_unique<PeriodicRun>();
  const ResolvedStation resolved = resolveStationFile(testing::exampleStationFile(example), settings);
  EXPECT_FALSE(resolved.refused());
  fillStation(resolved, *run->station);
  ResultsObserver collector(run->results);
  DayObserver* const observers[] = {&collector};
  EXPECT_FALSE(runDayForm(*run->station, chooseDayForm(run->station->parameters), observers).has_value());
  return run;
}

TEST(PeriodicStart, RepeatsTheRunUntilItsStorageRepeatsAndReportsThatRun) {
  const std::unique_ptr<PeriodicRun> steady = runExample("gh2-delivery");
  const DaySummary& s = steady->results.summary;
  ASSERT_TRUE(s.start.periodic);
  EXPECT_TRUE(s.start.converged);
  EXPECT_GE(s.start.iterations, 2);  // the first day from full banks does not repeat
  EXPECT_LE(s.start.iterations, steady->station->parameters.startMaxIterations);
  // The reported day is the one that repeated: it ends where it began, well below full banks.
  EXPECT_NEAR(s.storageEnd, s.storageStart, s.storageTolerance * 3);  // three bank classes
  EXPECT_LT(s.storageStart, 0.5 * s.storageCapacity);
  EXPECT_TRUE(s.lastDayHeld);
  EXPECT_LE(s.balanceError, 1e-9 * s.storageCapacity);

  const std::unique_ptr<PeriodicRun> full = runExample("gh2-delivery", {"day.start=full"});
  const DaySummary& f = full->results.summary;
  EXPECT_FALSE(f.start.periodic);
  EXPECT_EQ(f.start.iterations, 0);
  EXPECT_DOUBLE_EQ(f.storageStart, f.storageCapacity);                // every bank full
  EXPECT_GT(vehiclesToTargetPercent(f), vehiclesToTargetPercent(s));  // the first day serves more
}

TEST(PeriodicStart, AStartThatNeverRepeatsFailsWithItsRateOfFall) {
  // The bank-only station runs down for five days before it repeats; two runs do not find that.
  const std::unique_ptr<PeriodicRun> run = runExample("bank-only", {"day.start_max_iterations=2"});
  const DaySummary& s = run->results.summary;
  EXPECT_EQ(s.start.iterations, 2);
  EXPECT_FALSE(s.start.converged);
  EXPECT_GT(s.start.storageFall, s.storageTolerance);
  EXPECT_FALSE(s.lastDayHeld);
  const DayVerdict verdict = judgeDay(s);
  const auto reason = std::find_if(verdict.reasons.begin(), verdict.reasons.end(),
                                   [](const VerdictReason& r) { return r.criterion == "storage_fall_kg"; });
  ASSERT_NE(reason, verdict.reasons.end());
  EXPECT_EQ(reason->text.rfind("no steady day after 2 runs: the storage still falls ", 0), 0u)
      << reason->text;
  EXPECT_DOUBLE_EQ(reason->figure, s.start.storageFall);
}

std::vector<std::string> exampleNames() {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(H2STATION_SOURCE_DIR) / "examples"))
    if (fs::exists(entry.path() / "station.toml")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class ExampleSteadyDay : public ::testing::TestWithParam<std::string> {};

// What a passing verdict promises: the station serves its day every day, so a week of it from full banks
// passes too.
TEST_P(ExampleSteadyDay, APassingSteadyDayPassesAWeekFromFullBanks) {
  const std::unique_ptr<PeriodicRun> steady = runExample(GetParam());
  if (!judgeDay(steady->results.summary).passed) GTEST_SKIP() << "its steady day fails";
  const std::unique_ptr<PeriodicRun> week = runExample(GetParam(), {"day.start=full", "day.days=7"});
  const DayVerdict verdict = judgeDay(week->results.summary);
  EXPECT_TRUE(verdict.passed) << (verdict.reasons.empty() ? "" : verdict.reasons[0].text);
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleSteadyDay, ::testing::ValuesIn(exampleNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace h2station

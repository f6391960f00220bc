// The verdict: one judge of figures against thresholds, its reasons (criterion, threshold, figure) in a
// fixed order, and the figures and thresholds it reads from a summary and a station.
#include "observers/verdict.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace h2station {
namespace {

// The enum value is used directly as an index, both into CriterionValues and into kCriteria, so
// the enumerators and the rows of kCriteria must stay in the same order.
constexpr std::size_t at(Criterion c) {
  return static_cast<std::size_t>(c);
}

// Starts from figures that pass, then pushes one figure at a time over its threshold and expects
// that reason alone, with its exact text. Last, all six bad figures are judged together to pin the
// order of the reasons.
TEST(Verdict, FailsEachCriterionBeyondItsThresholdInAFixedOrder) {
  StationParameters p;
  const CriterionValues thresholds = verdictThresholds(p, 0.5);
  CriterionValues good;
  // Every figure here sits exactly on its threshold, not just the fill time, so the first
  // judgement below also proves that equality passes for upper and lower limits alike.
  good[at(Criterion::vehiclesToTarget)] = 100.0;
  good[at(Criterion::fillTime)] = 300.0;  // at the threshold passes
  good[at(Criterion::storageHeld)] = 0.5;
  good[at(Criterion::gasTemperatureHigh)] = 85.0;
  good[at(Criterion::gasTemperatureLow)] = -40.0;
  good[at(Criterion::vehiclePressureOfClass)] = 125.0;
  struct Case {
    const char* name;
    Criterion criterion;
    double figure;
    const char* text;
  };
  // The texts show rounded figures while the judgement keeps the exact one: 87.25 is a tie at one
  // decimal and prints as 87.2, yet the reason's figure must still equal 87.25.
  const std::vector<Case> cases = {
      {"below target", Criterion::vehiclesToTarget, 87.5, "vehicles to target 87.5 % below 100.0 %"},
      {"slow fills", Criterion::fillTime, 459.0, "fill time p95 459 s above 300 s"},
      {"storage falls", Criterion::storageHeld, 32.4, "storage fell 32.40 kg a day, beyond 0.50 kg"},
      {"hot", Criterion::gasTemperatureHigh, 87.25, "peak gas temperature 87.2 C above 85.0 C"},
      {"cold", Criterion::gasTemperatureLow, -41.0, "lowest gas temperature -41.0 C below -40.0 C"},
      {"overpressure", Criterion::vehiclePressureOfClass, 126.0,
       "peak vehicle pressure 126.0 % of its class's nominal above 125.0 % of its class's nominal"},
  };
  EXPECT_TRUE(judge(good, thresholds).passed);
  CriterionValues all = good;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CriterionValues figures = good;
    figures[at(c.criterion)] = c.figure;
    all[at(c.criterion)] = c.figure;
    const DayVerdict verdict = judge(figures, thresholds);
    ASSERT_FALSE(verdict.passed);
    // A second reason would mean that one figure trips another criterion. The check is an ASSERT
    // because the lines below index the first reason.
    ASSERT_EQ(verdict.reasons.size(), 1u);
    EXPECT_EQ(verdict.reasons[0].criterion, kCriteria[at(c.criterion)].word);
    EXPECT_EQ(verdict.reasons[0].figure, c.figure);
    EXPECT_EQ(verdict.reasons[0].threshold, *thresholds[at(c.criterion)]);
    EXPECT_EQ(verdict.reasons[0].text, c.text);
  }
  std::vector<std::string_view> order;
  for (const VerdictReason& reason : judge(all, thresholds).reasons) order.push_back(reason.criterion);
  EXPECT_EQ(order,
            (std::vector<std::string_view>{"vehicles_to_target_percent", "fill_time_p95_s", "storage_fall_kg",
                                           "peak_gas_temperature_c", "lowest_gas_temperature_c",
                                           "peak_pressure_percent_of_nominal"}));
}

TEST(Verdict, ACriterionWithoutFigureOrThresholdIsNotJudged) {
  StationParameters p;
  // With this at 0, verdictThresholds leaves the storage entry empty, so a fall of 100 kg passes
  // even against a tolerance of 0.1.
  p.storageMustHold = 0;
  CriterionValues figures;
  figures[at(Criterion::storageHeld)] = 100.0;  // no threshold: storage need not hold
  figures[at(Criterion::waitTime)] = 3600.0;    // no threshold by default
  EXPECT_TRUE(judge(figures, verdictThresholds(p, 0.1)).passed);
  // A day without fills has no fill figures at all: only the vehicles and the storage are judged.
  DaySummary s;
  // With nothing scheduled the share to target is defined as 100 rather than 0 / 0, so an empty
  // day does not fail that criterion; the other entries checked stay empty, which is different
  // from holding zero.
  s.vehiclesScheduled = 0;
  const CriterionValues none = verdictFigures(s);
  EXPECT_FALSE(none[at(Criterion::fillTime)]);
  EXPECT_FALSE(none[at(Criterion::gasTemperatureHigh)]);
  EXPECT_FALSE(none[at(Criterion::waitTime)]);
  EXPECT_EQ(none[at(Criterion::vehiclesToTarget)], 100.0);
  p.maxWaitP95 = 300.0;
  // The threshold is the parameter divided by a million, 80e6 becoming 80.0, and setting it also
  // empties the class-relative entry.
  p.maxVehiclePressure = 80e6;
  const CriterionValues given = verdictThresholds(p, 0.1);
  EXPECT_EQ(given[at(Criterion::waitTime)], 300.0);
  EXPECT_EQ(given[at(Criterion::vehiclePressure)], 80.0);
  EXPECT_FALSE(given[at(Criterion::vehiclePressureOfClass)]);  // its own limit replaces the class's
}

TEST(Verdict, APeriodicStartThatNeverSteadiedFailsWithItsRateOfFall) {
  DaySummary s;
  s.vehiclesScheduled = 4;
  // All four vehicles reach the target, 100 %, so the unsteady start is the only thing left to
  // fail.
  s.servedToTarget = 4;
  // The reason takes its 30 runs and 3.25 kg from here and its 0.11 kg from the storage threshold,
  // not from the trend set next.
  s.start = {true, 30, false, 3.25};
  s.storageTrend = 5.0;  // the last day rose; the runs before it fell
  s.thresholds = verdictThresholds(StationParameters{}, 0.11);
  const DayVerdict verdict = judgeDay(s);
  ASSERT_EQ(verdict.reasons.size(), 1u);
  EXPECT_EQ(verdict.reasons[0].text,
            "no steady day after 30 runs: the storage still falls 3.25 kg a day, beyond 0.11 kg");
}

TEST(Verdict, VehiclesToTargetCountsEveryScheduledVehicle) {
  DaySummary s;
  EXPECT_DOUBLE_EQ(vehiclesToTargetPercent(s), 100.0);
  s.vehiclesScheduled = 8;
  // 7 of 8 gives 87.5: the divisor is the scheduled count, so a vehicle that was never served
  // lowers the share too.
  s.servedToTarget = 7;
  EXPECT_DOUBLE_EQ(vehiclesToTargetPercent(s), 87.5);
}

}  // namespace
}  // namespace h2station

// The verdict: which criteria fail, in what order and words, and the share of vehicles to target.
#include "observers/verdict.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace h2station {
namespace {

// Runs made-up day summaries through judgeDay and vehiclesToTargetPercent and compares the pass
// flag, the criteria, their texts and the percentage with a table. Each row holds a Counts, which
// summaryOf turns into the DaySummary that both functions read. The rows fill Counts by position,
// so its members must keep their order; the two queue counts come last and stay 0 where a row
// leaves them out.
struct Counts {
  int scheduled = 0;
  int toTarget = 0;
  int below = 0;
  int withoutGas = 0;
  std::vector<int> hot;
  std::vector<int> overPressure;
  int balked = 0;     // among the vehicles without gas
  int leftQueue = 0;  // likewise
};

DaySummary summaryOf(const Counts& c) {
  DaySummary s;
  s.vehiclesScheduled = c.scheduled;
  s.servedToTarget = c.toTarget;
  s.belowTarget = c.below;
  s.withoutGas = c.withoutGas;
  // Only the lengths of these lists reach the texts: {4, 6} reads as "2 fills over 85 C", and fill
  // 6 counts again under pressure.
  s.overTemperatureFills = c.hot;
  s.overPressureFills = c.overPressure;
  s.queue.balked = c.balked;
  s.queue.leftQueue = c.leftQueue;
  // The mass served in full: fills that overshoot must not hide those that fall short.
  s.servedPercent = 100.0;
  return s;
}

// Vehicles lost by the queue are taken out of those without gas: 3 without gas, of which 1 balked
// and 1 left, give 2 turned away and 1 without gas. When the queue accounts for all of them, the
// reason for no gas disappears.
TEST(Verdict, FailsEachCriterionWithACountAboveZeroInAFixedOrder) {
  struct Case {
    const char* name;
    Counts counts;
    std::vector<std::string> criteria;
    std::vector<std::string> texts;
    // Served to target over scheduled, so 84 of 96 is 87.5; a day with nothing scheduled counts as
    // 100.
    double toTargetPercent;
  };
  const std::vector<Case> cases = {
      {"all to target", {96, 96, 0, 0, {}, {}}, {}, {}, 100.0},
      {"nothing scheduled", {0, 0, 0, 0, {}, {}}, {}, {}, 100.0},
      {"one below", {8, 7, 1, 0, {}, {}}, {"vehicles_below_target"}, {"1 vehicle below target"}, 87.5},
      {"twelve below",
       {96, 84, 12, 0, {}, {}},
       {"vehicles_below_target"},
       {"12 vehicles below target"},
       87.5},
      {"every criterion",
       {10, 5, 3, 2, {4, 6}, {6}},
       {"vehicles_below_target", "vehicles_without_gas", "fills_over_temperature", "fills_over_pressure"},
       {"3 vehicles below target", "2 vehicles without gas", "2 fills over 85 C",
        "1 fill over the pressure limit"},
       50.0},
      {"turned away by the queue, and one never connected",
       {10, 6, 1, 3, {}, {}, 1, 1},
       {"vehicles_below_target", "vehicles_turned_away", "vehicles_without_gas"},
       {"1 vehicle below target", "2 vehicles turned away", "1 vehicle without gas"},
       60.0},
      {"only turned away",
       {5, 3, 0, 2, {}, {}, 2, 0},
       {"vehicles_turned_away"},
       {"2 vehicles turned away"},
       60.0},
      {"hot but every vehicle to target",
       {4, 4, 0, 0, {2}, {}},
       {"fills_over_temperature"},
       {"1 fill over 85 C"},
       100.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DaySummary summary = summaryOf(c.counts);
    const DayVerdict verdict = judgeDay(summary);
    EXPECT_EQ(verdict.passed, c.criteria.empty());
    std::vector<std::string> criteria, texts;
    for (const VerdictReason& reason : verdict.reasons) {
      criteria.emplace_back(reason.criterion);
      texts.push_back(reason.text);
      // Searching from position 0 matches only at the start, and the space keeps a count of 1 from
      // matching "12 vehicles".
      EXPECT_EQ(reason.text.rfind(std::to_string(reason.count) + " ", 0), 0u) << reason.text;
    }
    EXPECT_EQ(criteria, c.criteria);
    EXPECT_EQ(texts, c.texts);
    EXPECT_DOUBLE_EQ(vehiclesToTargetPercent(summary), c.toTargetPercent);
  }
}

}  // namespace
}  // namespace h2station

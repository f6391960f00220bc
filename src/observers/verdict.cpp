#include "observers/verdict.h"

namespace h2station {
namespace {

struct VerdictCriterion {
  std::string_view criterion;
  std::string_view one;   // the text after a count of 1
  std::string_view many;  // after any other count
  int (*count)(const DaySummary& summary);
};

int listed(const std::vector<int>& fills) {
  return static_cast<int>(fills.size());
}

// The vehicles of a run with arrivals that left without a fill: they found the queue full, or waited
// too long. They are among the vehicles without gas, and are named apart from them.
int turnedAway(const DaySummary& s) {
  return s.queue.balked + s.queue.leftQueue;
}

// The criteria in the order the verdict gives its reasons. The flagged fills are those of the modelled
// dispenser, as in the summary's lists; vehicles count every dispenser.
constexpr VerdictCriterion kCriteria[] = {
    {"vehicles_below_target", "vehicle below target", "vehicles below target",
     [](const DaySummary& s) { return s.belowTarget; }},
    {"vehicles_turned_away", "vehicle turned away", "vehicles turned away", turnedAway},
    {"vehicles_without_gas", "vehicle without gas", "vehicles without gas",
     [](const DaySummary& s) { return s.withoutGas - turnedAway(s); }},
    {"fills_over_temperature", "fill over 85 C", "fills over 85 C",
     [](const DaySummary& s) { return listed(s.overTemperatureFills); }},
    {"fills_over_pressure", "fill over the pressure limit", "fills over the pressure limit",
     [](const DaySummary& s) { return listed(s.overPressureFills); }},
    {"fills_under_temperature", "fill below -40 C", "fills below -40 C",
     [](const DaySummary& s) { return listed(s.underTemperatureFills); }},
};

}  // namespace

DayVerdict judgeDay(const DaySummary& summary) {
  DayVerdict verdict;
  for (const VerdictCriterion& c : kCriteria) {
    const int count = c.count(summary);
    if (count <= 0) continue;
    verdict.passed = false;
    verdict.reasons.push_back(
        {c.criterion, count, std::to_string(count) + " " + std::string(count == 1 ? c.one : c.many)});
  }
  return verdict;
}

double vehiclesToTargetPercent(const DaySummary& summary) {
  if (summary.vehiclesScheduled <= 0) return 100.0;
  return 100.0 * summary.servedToTarget / summary.vehiclesScheduled;
}

}  // namespace h2station

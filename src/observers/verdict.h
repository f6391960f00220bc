// Whether a day served its vehicles safely, and why not: the one answer a designer reads first. It is
// judged from the day's summary alone, after finishDayResults, and changes nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "observers/day_results.h"

namespace h2station {

// One criterion the day failed, with how many vehicles or fills failed it.
struct VerdictReason {
  std::string_view criterion;  // e.g. "vehicles_below_target"
  int count = 0;               // above 0
  std::string text;            // e.g. "12 vehicles below target"
};

struct DayVerdict {
  bool passed = true;                  // no criterion failed
  std::vector<VerdictReason> reasons;  // the failed criteria, in a fixed order
};

// The verdict of a finished day: it fails each criterion whose count is above 0 (vehicles below the
// target, vehicles turned away by the queue, other vehicles without gas, fills over 85 C, fills over the
// pressure limit, fills below -40 C).
DayVerdict judgeDay(const DaySummary& summary);

// Vehicles that reached the target over vehicles scheduled × 100, %; 100 with none scheduled. Unlike
// the served mass share, a fill that overshoots cannot make up for one that falls short.
double vehiclesToTargetPercent(const DaySummary& summary);

}  // namespace h2station

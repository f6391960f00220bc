// Whether a day (or a run of days) served its vehicles safely and can be served again, and why not: the
// one answer a designer reads first. One judge decides it, from a few figures of the summary against
// the thresholds of the station's [verdict]; the command line, the results files and the Python
// package (sweeps, capacity, the cheapest station) all ask this judge. It changes nothing.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "observers/day_results.h"
#include "observers/verdict_criteria.h"
#include "parameters/station_parameters.h"

namespace h2station {

// What a criterion compares and how it names itself. The figures and thresholds are in the units of
// the station file (%, s, kg, °C, MPa).
struct CriterionInfo {
  Criterion criterion;
  std::string_view word;    // in summary.json and Python: "fill_time_p95_s"
  std::string_view figure;  // in the reason's text: "fill time p95"
  std::string_view unit;    // "s"
  int decimals;             // of the figure and threshold in the text
  bool atLeast;             // the figure must be at least the threshold; else at most
};
extern const std::array<CriterionInfo, kCriterionCount> kCriteria;

// The criterion of a word, or none.
std::optional<Criterion> criterionOfWord(std::string_view word);

// One criterion the day failed: its figure beyond its threshold.
struct VerdictReason {
  std::string_view criterion;  // the criterion's word
  double threshold = 0.0;
  double figure = 0.0;
  std::string text;  // e.g. "fill time p95 459 s above 300 s"
};

struct DayVerdict {
  bool passed = true;                  // no criterion failed
  std::vector<VerdictReason> reasons;  // the failed criteria, in the order of kCriteria
};

// The judge: fails each criterion whose threshold and figure are both given and whose figure lies
// beyond the threshold. Every verdict of the program and of the Python package is this function's.
DayVerdict judge(const CriterionValues& figures, const CriterionValues& thresholds);

// The day's figures as the judge reads them, from a finished summary.
CriterionValues verdictFigures(const DaySummary& summary);

// The thresholds of a station's [verdict]; `storageTolerance` is the storage's tolerance in kg (see
// DaySummary::storageTolerance).
CriterionValues verdictThresholds(const StationParameters& parameters, double storageTolerance);

// The verdict of a finished day against the thresholds it was run with (DaySummary::thresholds).
DayVerdict judgeDay(const DaySummary& summary);

// Vehicles that reached the target over vehicles scheduled × 100, %; 100 with none scheduled. Unlike
// the served mass share, a fill that overshoots cannot make up for one that falls short.
double vehiclesToTargetPercent(const DaySummary& summary);

}  // namespace h2station

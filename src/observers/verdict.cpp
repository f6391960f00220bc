/*
 * Turns the figures of a day's summary into a pass or a fail, with a worded reason for each failed
 * criterion. The figures and the thresholds go into two arrays indexed by Criterion, in the same
 * units, and an empty slot on either side means that criterion is not judged. One loop over
 * kCriteria compares the two arrays, so the table sets both the direction of each test and the
 * order of the reasons. The summary itself is passed along only to word the storage reason more
 * exactly.
 */
#include "observers/verdict.h"

#include <cmath>

#include "base/number_text.h"
#include "base/units.h"
#include "dispensing/fill_protocol.h"

namespace h2station {

// The order of the rows is the order of Criterion.
const std::array<CriterionInfo, kCriterionCount> kCriteria = {{
    {Criterion::vehiclesToTarget, "vehicles_to_target_percent", "vehicles to target", "%", 1, true},
    {Criterion::turnedAway, "vehicles_turned_away", "vehicles turned away", "", 0, false},
    {Criterion::fillTime, "fill_time_p95_s", "fill time p95", "s", 0, false},
    {Criterion::waitTime, "wait_p95_s", "wait p95", "s", 0, false},
    {Criterion::storageHeld, "storage_fall_kg", "storage fell", "kg", 2, false},
    {Criterion::gasTemperatureHigh, "peak_gas_temperature_c", "peak gas temperature", "C", 1, false},
    {Criterion::gasTemperatureLow, "lowest_gas_temperature_c", "lowest gas temperature", "C", 1, true},
    {Criterion::vehiclePressure, "peak_vehicle_pressure_mpa", "peak vehicle pressure", "MPa", 1, false},
    {Criterion::vehiclePressureOfClass, "peak_pressure_percent_of_nominal", "peak vehicle pressure",
     "% of its class's nominal", 1, false},
}};

namespace {

// Used as the subscript into CriterionValues, so the enumerators must run from 0 without gaps and
// stay below kCriterionCount.
constexpr std::size_t index(Criterion c) {
  return static_cast<std::size_t>(c);
}

// The count of vehicles turned away has an empty unit, so its number stands without a trailing
// space.
std::string amount(double value, const CriterionInfo& info) {
  std::string text = fixedText(value, info.decimals);
  if (!info.unit.empty()) text.append(" ").append(info.unit);
  return text;
}

// The summary and the parameters hold kelvin; both sides of a comparison pass through here, so
// they meet in °C.
double celsius(double kelvin) {
  return kelvin - kCelsiusOffset;
}

// 87 500 000 Pa becomes 87.5, the scale of the verdict's pressure criteria.
double megapascal(double pascal) {
  return pascal / kPascalPerMegapascal;
}

// "fill time p95 459 s above 300 s"; the storage's fall says over what, and a periodic start that never
// steadied says so with its rate. Without a summary (Python's rows), the plain form.
std::string reasonText(const CriterionInfo& info, double figure, double threshold, const DaySummary* s) {
  // The storage has its own wording because its figure is a rate per day and its threshold a
  // tolerance, which "above" would not convey.
  if (info.criterion == Criterion::storageHeld) {
    const std::string beyond = " kg a day, beyond " + fixedText(threshold, 2) + " kg";
    // The null test must come first, since judge() passes no summary.
    if (s != nullptr && s->start.periodic && !s->start.converged)
      return "no steady day after " + std::to_string(s->start.iterations) +
             " runs: the storage still falls " + fixedText(figure, 2) + beyond;
    // The note on the trend is added only for a run of several days that did not start periodic; a
    // fall of 12.5 against 5 otherwise reads "storage fell 12.50 kg a day, beyond 5.00 kg".
    return "storage fell " + fixedText(figure, 2) + beyond +
           (s != nullptr && s->days > 1 && !s->start.periodic ? " (its trend over the days after the first)"
                                                              : "");
  }
  std::string text(info.figure);
  text.append(" ").append(amount(figure, info)).append(info.atLeast ? " below " : " above ");
  return text.append(amount(threshold, info));
}

// Shared by judge() and judgeDay(). `summary` may be null and affects only the text of a reason,
// not which criteria fail.
DayVerdict judgeWith(const CriterionValues& figures, const CriterionValues& thresholds,
                     const DaySummary* summary) {
  DayVerdict verdict;
  for (const CriterionInfo& info : kCriteria) {
    const std::optional<double>& figure = figures[index(info.criterion)];
    const std::optional<double>& threshold = thresholds[index(info.criterion)];
    // A missing figure or threshold skips the criterion, so a day without fills cannot fail on its
    // fill time.
    if (!figure || !threshold) continue;
    // A figure equal to its threshold passes: 300 s against at most 300 s is met. A NaN on either
    // side makes both comparisons false, so the criterion counts as failed.
    const bool met = info.atLeast ? *figure >= *threshold : *figure <= *threshold;
    if (met) continue;
    verdict.passed = false;
    // The word is a view of a string literal in kCriteria, so it stays valid however long the
    // verdict is kept.
    verdict.reasons.push_back(
        {info.word, *threshold, *figure, reasonText(info, *figure, *threshold, summary)});
  }
  return verdict;
}

}  // namespace

// The match is exact, case included.
std::optional<Criterion> criterionOfWord(std::string_view word) {
  for (const CriterionInfo& info : kCriteria)
    if (info.word == word) return info.criterion;
  return std::nullopt;
}

DayVerdict judge(const CriterionValues& figures, const CriterionValues& thresholds) {
  return judgeWith(figures, thresholds, nullptr);
}

// Slots that are not set stay empty, which is how a figure the day does not have is kept out of
// the judgement; a 0 in its place would be compared like a real one.
CriterionValues verdictFigures(const DaySummary& s) {
  CriterionValues f;
  f[index(Criterion::vehiclesToTarget)] = vehiclesToTargetPercent(s);
  // Vehicles that balked and those that left the queue count together: 3 and 2 give 5.
  f[index(Criterion::turnedAway)] = s.queue.balked + s.queue.leftQueue;
  if (s.fills > 0) f[index(Criterion::fillTime)] = s.fillDurationP95;
  if (s.queue.present) f[index(Criterion::waitTime)] = s.queue.waitP95;
  // The one day of a full start falls from full by design; its days after the first, or a periodic
  // start's steady day, show whether the storage holds.
  if (s.start.periodic || s.days > 1) f[index(Criterion::storageHeld)] = storageFall(s);
  if (s.fills > 0) {
    f[index(Criterion::gasTemperatureHigh)] = celsius(s.peakGasTemperature);
    f[index(Criterion::gasTemperatureLow)] = celsius(s.lowestGasTemperature);
    f[index(Criterion::vehiclePressure)] = megapascal(s.peakVehiclePressure);
    // A share of zero or less leaves the slot empty, so it is not judged.
    if (s.peakPressureOfClass > 0.0) f[index(Criterion::vehiclePressureOfClass)] = s.peakPressureOfClass;
  }
  return f;
}

// Converts the station's limits to the units verdictFigures() uses; a change of unit in one needs
// the same change in the other. turnedAway gets no threshold here, so the judge skips it unless a
// caller fills that slot.
CriterionValues verdictThresholds(const StationParameters& p, double storageTolerance) {
  CriterionValues t;
  t[index(Criterion::vehiclesToTarget)] = p.minVehiclesToTarget;
  t[index(Criterion::fillTime)] = p.maxFillTime;
  if (p.maxWaitP95) t[index(Criterion::waitTime)] = *p.maxWaitP95;
  // Without the demand that storage must hold, the slot stays empty and a fall in storage cannot
  // fail the day.
  if (p.storageMustHold != 0) t[index(Criterion::storageHeld)] = storageTolerance;
  t[index(Criterion::gasTemperatureHigh)] = celsius(p.maxGasTemperature);
  t[index(Criterion::gasTemperatureLow)] = celsius(p.minGasTemperature);
  // A limit of its own replaces the tank classes' 125 % of their nominal working pressure.
  if (p.maxVehiclePressure)
    t[index(Criterion::vehiclePressure)] = megapascal(*p.maxVehiclePressure);
  else
    t[index(Criterion::vehiclePressureOfClass)] = 100.0 * kPressureLimitShare;
  return t;
}

// Hands the summary on as well, so that a storage reason can say whether the periodic start
// settled.
DayVerdict judgeDay(const DaySummary& summary) {
  return judgeWith(verdictFigures(summary), summary.thresholds, &summary);
}

double vehiclesToTargetPercent(const DaySummary& summary) {
  // Avoids a division by zero; 100 lets a day with nothing scheduled meet a minimum of up to 100
  // %.
  if (summary.vehiclesScheduled <= 0) return 100.0;
  // Multiplying by 100.0 first makes the whole calculation floating point: 47 of 50 vehicles give
  // 94, not a truncated quotient.
  return 100.0 * summary.servedToTarget / summary.vehiclesScheduled;
}

}  // namespace h2station

/*
 * Turns a station's parameters into one of four day forms and runs it. The choice converts to the
 * pair of switches the day loop reads, or to nothing when no form applies.
 */
#include "day/day_form.h"

#include "day/day_loop.h"
#include "day/periodic_start.h"

namespace h2station {

DayFormChoice chooseDayForm(const StationParameters& p) {
  // A trailer swap with a nonzero swapForm runs without trailer groups: variantSelector 1 with
  // swapForm 1 gives booster.
  const bool trailerGroups = p.supplyMode == SupplyMode::trailerSwap && p.swapForm == 0;
  if (p.variantSelector == 0) return trailerGroups ? DayFormChoice::trailerGroups : DayFormChoice::base;
  if (p.variantSelector == 1)
    return trailerGroups ? DayFormChoice::boosterTrailerGroups : DayFormChoice::booster;
  return DayFormChoice::none;
}

std::optional<DayForm> dayFormOf(DayFormChoice choice) {
  switch (choice) {
    case DayFormChoice::base:
      // Booster first, then trailer groups; each pair must match the one its simulateDay function
      // passes.
      return DayForm{false, false};
    case DayFormChoice::booster:
      return DayForm{true, false};
    case DayFormChoice::trailerGroups:
      return DayForm{false, true};
    case DayFormChoice::boosterTrailerGroups:
      return DayForm{true, true};
    case DayFormChoice::none:
      break;
  }
  return std::nullopt;
}

std::optional<std::string> runDayForm(Station& station, DayFormChoice choice, DayObservers observers) {
  const std::optional<DayForm> form = dayFormOf(choice);
  // For `none` the form is empty, so the periodic start is skipped too.
  if (form && station.parameters.dayStart == kPeriodicStart)
    return runPeriodicStart(station, *form, observers);
  switch (choice) {
    case DayFormChoice::base:
      return simulateDay(station, observers);
    case DayFormChoice::booster:
      return simulateDayBooster(station, observers);
    case DayFormChoice::trailerGroups:
      return simulateDayTrailerGroups(station, observers);
    case DayFormChoice::boosterTrailerGroups:
      return simulateDayBoosterTrailerGroups(station, observers);
    case DayFormChoice::none:
      break;
  }
  // A caller cannot tell this from a completed run, which also returns nullopt.
  return std::nullopt;
}

}  // namespace h2station

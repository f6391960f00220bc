#include "day/day_form.h"

#include "day/day_loop.h"
#include "day/periodic_start.h"
#include "day/physical_domain.h"

namespace h2station {

DayFormChoice chooseDayForm(const StationParameters& p) {
  const bool trailerGroups = p.supplyMode == SupplyMode::trailerSwap && p.swapForm == 0;
  if (p.variantSelector == 0) return trailerGroups ? DayFormChoice::trailerGroups : DayFormChoice::base;
  if (p.variantSelector == 1)
    return trailerGroups ? DayFormChoice::boosterTrailerGroups : DayFormChoice::booster;
  return DayFormChoice::none;
}

std::optional<DayForm> dayFormOf(DayFormChoice choice) {
  switch (choice) {
    case DayFormChoice::base:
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
  if (!form) return std::nullopt;
  // From full banks, or repeated until the run's end is its start (day.start = "periodic").
  if (station.parameters.dayStart == kPeriodicStart) return runPeriodicStart(station, *form, observers);
  station.start = RunStart{};
  if (auto problem = setUpDay(station, *form)) return problem;
  runDay(station, observers);
  if (station.state.fault.found) return domainFaultMessage(station.state.fault);
  return std::nullopt;
}

}  // namespace h2station

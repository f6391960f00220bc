// Which form of the day a station runs: the base station, the booster station without HP storage, or
// either with trailer groups, as its parameters select.
#pragma once

#include <optional>
#include <string>

#include "day/day_observer.h"
#include "station/station.h"

namespace h2station {

enum class DayFormChoice { none, base, booster, trailerGroups, boosterTrailerGroups };

// The form of the day that the variant selector, the supply mode and the swap form select.
DayFormChoice chooseDayForm(const StationParameters& parameters);

// The day form of a choice; none for `none`, which runs no day.
std::optional<DayForm> dayFormOf(DayFormChoice choice);

// Sets up and runs the chosen form of the day of a station whose parameters, properties and demand are
// in place, with the observers (see runDay): from full banks, or with day.start = "periodic" the
// repeating run of runPeriodicStart. Returns the set-up message or that of a run stopped outside
// the physical domain, if any; `none` runs nothing.
std::optional<std::string> runDayForm(Station& station, DayFormChoice choice, DayObservers observers = {});

}  // namespace h2station

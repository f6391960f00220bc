// The 24-hour day: set-up, then one-second steps whose sub-steps run in one fixed order. The four forms
// of the day run this one loop; where a form changes a sub-step, that sub-step takes the form into
// account.
#pragma once

#include <optional>
#include <string>

#include "station/station.h"

namespace h2station {

// Everything a day needs before its first step: vehicle geometry, schedule, the form's parameter
// changes, banks, compressors, supplies and the time-series header. Returns the one-line message of a
// station that cannot be laid out.
std::optional<std::string> setUpDay(Station& station, DayForm form);

// One step of the day, sub-steps 1 to 20.
void runStep(Station& station);

// Runs the day to its end and writes the hourly file; the station must have been set up.
void runDay(Station& station);

// The arrival of the next vehicle of the hour.
void startFill(Station& station);

// Schedules the next arrival once a fill has ended and returns the fill state to idle.
void finishFill(Station& station);

// The four forms of the day: set up and run. Each returns the set-up message, if any.
std::optional<std::string> simulateDay(Station& station);
std::optional<std::string> simulateDayBooster(Station& station);
std::optional<std::string> simulateDayTrailerGroups(Station& station);
std::optional<std::string> simulateDayBoosterTrailerGroups(Station& station);

}  // namespace h2station

// Supply mode 3: the banks of one class are the tubes of a trailer that is exchanged for a full one.
#pragma once

#include <array>
#include <vector>

#include "station/supply_records.h"

namespace h2station {

struct Station;

inline constexpr double kSwapUpperMargin = 1000000.0;  // Pa below nominal the upper trailer bank must be

// No swap in progress, the swap class and size from the parameters; before the first step.
void initializeTrailerSwap(Station& station);

// True when the swap class names a class that has banks.
bool hasSwapClass(const Station& station);

// Sets triggerPressure, upperPressure and classNominalPressure from the step-start copy.
void setSwapReferences(Station& station);

// Sets the swap reference values from the step-start copy, then starts a swap of the lowest-pressure banks
// when no vehicle is filled and the trailer is low, and completes it durationSteps − 1 steps later with full
// banks.
void runTrailerSwap(Station& station);

}  // namespace h2station

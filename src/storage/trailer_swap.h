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

// The swap totals before a swap completes, from which its completion event takes its masses.
struct SwapTotals {
  double swappedIn = 0.0;  // kg
  double removed = 0.0;    // kg
};
inline SwapTotals swapTotals(const TrailerSwap& swap) {
  return {swap.swappedTotal, swap.removedTotal};
}

// A new day of the run: its swaps count against the day's limit from 0.
void startTrailerSwapDay(Station& station);

// Posts the completion of the swap in progress: what its full banks hold and what the banks taken away
// held, the change of the swap totals since `before`.
void postSwapComplete(Station& station, const SwapTotals& before);

// True for a bank that is away with its trailer while a swap is in progress (in place: the banks the
// swap disconnected; trailer groups: the outgoing trailer's): the time series shows it as zeros and
// the results leave it out of the bank pressures.
bool isBankAway(const Station& station, int classCode, int bank);

// Sets triggerPressure, upperPressure and classNominalPressure from the step-start copy.
void setSwapReferences(Station& station);

// Sets the swap reference values from the step-start copy, then starts a swap of the lowest-pressure banks
// when no vehicle is filled and the trailer is low, and completes it durationSteps − 1 steps later with full
// banks.
void runTrailerSwap(Station& station);

// The trailer-swap supply's step: the group swap in the trailer-group form, else the swap in place.
void runSwapSupply(Station& station);

}  // namespace h2station

// What both forms of the trailer swap share (the swap in place and the trailer groups): the reference
// pressures that start a swap and the event that completes one.
#pragma once

#include "station/supply_records.h"

namespace h2station {

struct Station;

inline constexpr double kSwapUpperMargin = 1000000.0;  // Pa below nominal the upper trailer bank must be

// The swap totals before a swap completes, from which its completion event takes its masses.
struct SwapTotals {
  double swappedIn = 0.0;  // kg
  double removed = 0.0;    // kg
};
inline SwapTotals swapTotals(const TrailerSwap& swap) {
  return {swap.swappedTotal, swap.removedTotal};
}

// Sets triggerPressure, upperPressure and classNominalPressure from the step-start copy.
void setSwapReferences(Station& station);

// Posts the completion of the swap in progress: what its full banks hold and what the banks taken away
// held, the change of the swap totals since `before`.
void postSwapComplete(Station& station, const SwapTotals& before);

}  // namespace h2station

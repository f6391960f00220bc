/*
 * Swaps a whole trailer at a time: the banks of the swap class are cut into numbered ranges, and
 * completing a swap refills the range that was outgoing. layoutTrailerGroups sets the ranges, and
 * runGroupSwap does nothing while groupCount is 0. A step refreshes the reference pressures, may
 * start a swap, and completes it once enough steps have passed. Between steps the progress is kept
 * in station.trailerSwap, where outgoingGroup selects the range that isOutgoingTrailerBank
 * reports.
 */
#include "storage/trailer_groups.h"

#include "station/station.h"
#include "storage/banks.h"
#include "storage/compressors.h"
#include "storage/trailer_exchange.h"

namespace h2station {
namespace {

constexpr double kSingleTrailerRatio = 1.01;  // bank count over group size below which one trailer holds all
constexpr double kTwoTrailerRatio = 2.01;     // ... below which two trailers do

void startGroupSwap(Station& station) {
  TrailerSwap& swap = station.trailerSwap;
  setAllBankFlags(station, 1);
  // This has to follow the call above, which puts the flags to 1; in the other order the departing
  // group would be connected again.
  setGroupFlags(station, swap.activeGroup, 0);  // the trailer that leaves
  ++swap.swapNumber;
  stopBothCompressors(station);
  swap.swapping = true;
  swap.outgoingGroup = swap.activeGroup;
  swap.activeGroup = swap.activeGroup == 1 ? 2 : 1;
  swap.startStep = station.state.stepCount;
  // With a single group there is no other trailer to turn to, so group 1 both leaves and is the
  // one connected afterwards.
  if (swap.groupCount == 1) {
    swap.outgoingGroup = 1;
    swap.activeGroup = 1;
  }
  postEvent(station.ledger, {EventKind::swapStart, swap.swapNumber - 1});
}

void completeGroupSwap(Station& station) {
  TrailerSwap& swap = station.trailerSwap;
  BankClass& c = bankClass(station, swap.swapClass);
  stopBothCompressors(station);
  const SwapTotals before = swapTotals(swap);
  for (int b = swap.groupFirstBank[swap.outgoingGroup]; b <= swap.groupLastBank[swap.outgoingGroup]; ++b)
    swap.swappedTotal += replaceWithFullBank(station, c, b);
  swap.lastSwapTime = station.state.clock;
  swap.swapping = false;
  swap.startStep = 0;
  postSwapComplete(station, before);
  // With swapsBeforeToday at 2, the day's first swap raises swapNumber from 3 to 4, and 4 - 1 - 2
  // gives 1.
  const int completed = swap.swapNumber - 1 - swap.swapsBeforeToday;  // the day's
  if (completed >= 0 && completed < static_cast<int>(swap.swapDone.size())) swap.swapDone[completed] = 1;
  // After the day's last allowed swap the whole class is one connected group.
  if (swap.maximumSwaps >= 0 && swap.maximumSwaps < static_cast<int>(swap.swapDone.size()) &&
      swap.swapDone[swap.maximumSwaps] == 1) {
    swap.activeGroup = 1;
    swap.groupFirstBank[1] = 1;
    swap.groupLastBank[1] = c.count;
    for (int b = 1; b <= c.count; ++b) {
      c.banks[b].dispensingAvailable = 1;
      c.banks[b].refillAvailable = 1;
    }
  }
}

}  // namespace

std::optional<std::string> layoutTrailerGroups(Station& station) {
  TrailerSwap& swap = station.trailerSwap;
  swap.activeGroup = 1;
  swap.groupCount = 0;
  swap.groupFirstBank = {};
  swap.groupLastBank = {};
  if (!hasSwapClass(station)) return std::nullopt;  // no trailer banks: the groups stay empty
  const int n = bankClass(station, swap.swapClass).count;
  const int s = station.parameters.swapBankCount;
  if (s <= 0)
    return "swapBankCount (parameter 20) is " + std::to_string(s) +
           ": trailer groups need at least one bank per trailer.";
  // With s = 4, n = 4 gives 1.0 and one group, n = 8 gives 2.0 and the groups 1-4 and 5-8, and n =
  // 10 gives 2.5 and a third group 9-10. The last group takes the banks that remain.
  const double ratio = static_cast<double>(n) / s;
  swap.groupFirstBank[1] = 1;
  if (ratio < kSingleTrailerRatio) {
    swap.groupCount = 1;
    swap.groupLastBank[1] = n;
  } else if (ratio < kTwoTrailerRatio) {
    swap.groupCount = 2;
    swap.groupLastBank[1] = s;
    swap.groupFirstBank[2] = s + 1;
    swap.groupLastBank[2] = n;
  } else {
    swap.groupCount = 3;
    swap.groupLastBank[1] = s;
    swap.groupFirstBank[2] = s + 1;
    swap.groupLastBank[2] = 2 * s;
    swap.groupFirstBank[3] = 2 * s + 1;
    swap.groupLastBank[3] = n;
  }
  return std::nullopt;
}

void startTrailerGroupsDay(Station& station) {
  layoutTrailerGroups(station);  // laid out at set-up already: it gives no problem now
  resetBankFlagsByGroup(station, false);
}

void runGroupSwap(Station& station) {
  TrailerSwap& swap = station.trailerSwap;
  if (!hasSwapClass(station) || swap.groupCount == 0) return;
  setSwapReferences(station);
  const StationState& s = station.state;
  if (!swap.swapping) {
    if (!(s.clock > swap.lastSwapTime && swap.swapNumber - swap.swapsBeforeToday <= swap.maximumSwaps &&
          swap.triggerPressure < swap.swapTriggerPressure &&
          swap.upperPressure < swap.classNominalPressure - kSwapUpperMargin))
      return;
    startGroupSwap(station);
  }
  // A swap started at step 100 with durationSteps 10 completes at step 109.
  if (s.stepCount - swap.startStep < swap.durationSteps - 1) return;
  completeGroupSwap(station);
}

bool isOutgoingTrailerBank(const Station& station, int classCode, int bank) {
  const TrailerSwap& swap = station.trailerSwap;
  return classCode == swap.swapClass && swapInProgress(swap) && swap.outgoingGroup >= 1 &&
         bank >= swap.groupFirstBank[swap.outgoingGroup] && bank <= swap.groupLastBank[swap.outgoingGroup];
}

}  // namespace h2station

/*
 * Supplies hydrogen by exchanging banks for full ones, either a chosen set of banks here or a
 * whole group in trailer_groups.cpp, as station.form.trailerGroups decides. In the form handled
 * here a swap takes the first bankCount banks of priorityOrder out of use, remembers them in
 * exchangeSet and replaces them when its duration is over. initializeTrailerSwap has to run before
 * the first step, and startTrailerSwapDay moves the base from which the daily limit is counted.
 * The running swappedTotal is what the descriptor reports as the supply's total.
 */
#include "storage/trailer_swap.h"

#include <algorithm>

#include "station/station.h"
#include "storage/banks.h"
#include "storage/compressors.h"
#include "storage/trailer_exchange.h"
#include "storage/trailer_groups.h"

namespace h2station {
namespace {

void startSwap(Station& station) {
  TrailerSwap& swap = station.trailerSwap;
  BankClass& c = bankClass(station, swap.swapClass);
  setAllBankFlags(station, 1);
  stopBothCompressors(station);
  for (BankClass& other : station.classes) std::fill(other.exchangeSet.begin(), other.exchangeSet.end(), 0);
  // completeSwap leaves these marks standing, so those of the last swap are cleared here before
  // new ones are set; isBankAway ignores them while no swap is in progress.
  std::fill(swap.disconnected.begin(), swap.disconnected.end(), 0);
  // The lowest-pressure banks of the class leave with the trailer.
  for (int j = 1; j <= swap.bankCount; ++j) {
    const int b = c.priorityOrder[j];
    c.banks[b].dispensingAvailable = 0;
    c.banks[b].refillAvailable = 0;
    // completeSwap replaces the banks listed here, so a change of priorityOrder during the swap
    // cannot alter which ones come back full.
    c.exchangeSet[j] = b;
    swap.disconnected[b] = 1;
  }
  ++swap.swapNumber;
  swap.swapping = true;
  swap.startStep = station.state.stepCount;
  postEvent(station.ledger, {EventKind::swapStart, swap.swapNumber - 1});
}

void completeSwap(Station& station) {
  TrailerSwap& swap = station.trailerSwap;
  BankClass& c = bankClass(station, swap.swapClass);
  stopBothCompressors(station);
  const SwapTotals before = swapTotals(swap);
  for (int j = 1; j <= swap.bankCount; ++j)
    swap.swappedTotal += replaceWithFullBank(station, c, c.exchangeSet[j]);
  swap.swapping = false;
  swap.startStep = 0;
  swap.lastSwapTime = station.state.clock;
  postSwapComplete(station, before);
}

}  // namespace

void initializeTrailerSwap(Station& station) {
  const StationParameters& p = station.parameters;
  TrailerSwap& swap = station.trailerSwap;
  swap = TrailerSwap{};
  swap.swapClass = p.swapBankClass;
  const int classCount = isBankClass(swap.swapClass) ? bankClass(station, swap.swapClass).count : 0;
  // A swap never takes positions beyond the class's banks.
  swap.bankCount = std::clamp(p.swapBankCount, 0, classCount);
  swap.maximumSwaps = p.maxTrailerSwaps;
  swap.durationSteps = p.swapDuration;
  swap.swapTriggerPressure = p.swapTriggerPressure;
  // Banks are numbered from 1, so the vector has one entry more than the class has banks.
  swap.disconnected.assign(static_cast<std::size_t>(classCount) + 1, 0);
  // Only a trailer-swap station swaps; its swaps are bounded by the parameter checks.
  const int swaps = p.supplyMode == SupplyMode::trailerSwap ? std::max(p.maxTrailerSwaps, 0) : 0;
  // A limit of 3 swaps gives the entries 0 to 3, so that swapDone[maximumSwaps] exists.
  swap.swapDone.assign(static_cast<std::size_t>(swaps) + 1, 0);
}

void startTrailerSwapDay(Station& station) {
  TrailerSwap& swap = station.trailerSwap;
  // This is read before swapDone is cleared below, since the mark of the last allowed swap is what
  // shows that the groups were joined.
  const bool merged = station.form.trailerGroups && swap.maximumSwaps >= 0 &&
                      swap.maximumSwaps < static_cast<int>(swap.swapDone.size()) &&
                      swap.swapDone[swap.maximumSwaps] == 1;
  swap.swapsBeforeToday = swap.swapNumber - 1;
  std::fill(swap.swapDone.begin(), swap.swapDone.end(), 0);
  // The day's last swap joined the trailers into one group; the new day's swaps take them one by one.
  if (merged) startTrailerGroupsDay(station);
}

bool isBankAway(const Station& station, int classCode, int bank) {
  if (station.form.trailerGroups) return isOutgoingTrailerBank(station, classCode, bank);
  const TrailerSwap& swap = station.trailerSwap;
  return swapInProgress(swap) && classCode == swap.swapClass &&
         bank < static_cast<int>(swap.disconnected.size()) && swap.disconnected[bank] == 1;
}

void runSwapSupply(Station& station) {
  if (station.form.trailerGroups)
    runGroupSwap(station);
  else
    runTrailerSwap(station);
}

void runTrailerSwap(Station& station) {
  TrailerSwap& swap = station.trailerSwap;
  const StationState& s = station.state;
  if (!hasSwapClass(station)) return;
  setSwapReferences(station);
  // An in-place swap waits until no vehicle is being filled.
  const bool mayStart = !anyFilling(station) && s.clock > swap.lastSwapTime &&
                        swap.swapNumber - swap.swapsBeforeToday <= swap.maximumSwaps && !swap.swapping;
  // A swap started in this step goes on to the duration test below, so a durationSteps of 1
  // completes it at once. While a swap is in progress mayStart is false and the step goes straight
  // to that test.
  if (mayStart) {
    if (!(swap.triggerPressure < swap.swapTriggerPressure &&
          swap.upperPressure < swap.classNominalPressure - kSwapUpperMargin))
      return;
    startSwap(station);
  } else if (!swap.swapping) {
    return;
  }
  if (s.stepCount - swap.startStep < swap.durationSteps - 1) return;
  completeSwap(station);
}

namespace {

double trailerSwapSupplyTotal(const Station& station) {
  return station.trailerSwap.swappedTotal;
}

}  // namespace

const SupplyDescriptor kTrailerSwapSupply = {
    .mode = SupplyMode::trailerSwap,
    .initialize = initializeTrailerSwap,
    .run = runSwapSupply,
    .startDay = startTrailerSwapDay,
    .total = trailerSwapSupplyTotal,
    .hydrogenBought = true,
    .progressLabel = "Amount of H2 swapped",
    .seriesTitle = "Swapped amount",
    .seriesColumn = "swapped_kg",
    .name = "swapped in",
    .summaryPrefix = "swap",
    .startEvent = "swap-start",
    .startEventName = "trailer swap",
};

}  // namespace h2station

/*
 * Picks the two bank pressures that decide whether a trailer swap may start, and turns the growth
 * of the swap totals into a completion event.
 */
#include "storage/trailer_exchange.h"

#include "station/station.h"
#include "storage/banks.h"

namespace h2station {

void setSwapReferences(Station& station) {
  TrailerSwap& swap = station.trailerSwap;
  if (!hasSwapClass(station)) return;
  const BankClass& c = bankClass(station, swap.swapClass);
  swap.classNominalPressure = c.nominalPressure;
  if (station.form.trailerGroups) {
    swap.triggerPressure = c.groupMinimumPressure;
    swap.upperPressure = c.groupMaximumPressure;
    return;
  }
  // Positions in priorityOrder count from 1: with bankCount 3 the trigger is the first bank's
  // pressure and the upper reference the third's.
  swap.triggerPressure = c.banks[c.priorityOrder[1]].stepStart.pressure;
  // With no bank to exchange the upper reference is that of no bank.
  swap.upperPressure =
      swap.bankCount >= 1 ? c.banks[c.priorityOrder[swap.bankCount]].stepStart.pressure : 0.0;
}

void postSwapComplete(Station& station, const SwapTotals& before) {
  const TrailerSwap& swap = station.trailerSwap;
  // The number was raised when this swap started, so subtracting 1 gives the index its start event
  // had.
  LedgerEvent event{EventKind::swapComplete, swap.swapNumber - 1};
  event.mass = swap.swappedTotal - before.swappedIn;
  event.removedMass = swap.removedTotal - before.removed;
  postEvent(station.ledger, event);
}

}  // namespace h2station

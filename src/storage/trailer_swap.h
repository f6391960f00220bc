// Supply mode 3: the banks of one class are the tubes of a trailer that is exchanged for a full one.
#pragma once

#include <array>
#include <vector>

#include "station/supply_records.h"
#include "storage/supply_descriptor.h"

namespace h2station {

struct Station;

// No swap in progress, the swap class and size from the parameters; before the first step.
void initializeTrailerSwap(Station& station);

// A new day of the run: its swaps count against the day's limit from 0.
void startTrailerSwapDay(Station& station);

// True for a bank that is away with its trailer while a swap is in progress (in place: the banks the
// swap disconnected; trailer groups: the outgoing trailer's): the time series shows it as zeros and
// the results leave it out of the bank pressures.
bool isBankAway(const Station& station, int classCode, int bank);

// Sets the swap reference values from the step-start copy, then starts a swap of the lowest-pressure banks
// when no vehicle is filled and the trailer is low, and completes it durationSteps − 1 steps later with full
// banks.
void runTrailerSwap(Station& station);

// The trailer-swap supply's step: the group swap in the trailer-group form, else the swap in place.
void runSwapSupply(Station& station);

// The supply's descriptor, a row of the supply table (storage/supplies.cpp).
extern const SupplyDescriptor kTrailerSwapSupply;

}  // namespace h2station

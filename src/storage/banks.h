// Storage banks: the cascade of vessels in three pressure classes, their per-step copy, their order by
// pressure, their availability flags and their per-step mass balance.
#pragma once

#include <array>
#include <vector>

#include "physics/tank_thermal.h"
#include "station/bank_records.h"

namespace h2station {

struct Station;

// Sizes every class from the parameters and sets each bank to its start state; computes fullMass and
// initialStoredMass. Called once before the first step.
void initializeBanks(Station& station);

// Rebuilds priorityOrder and sortedPressure by ascending pressure; of equal pressures the higher bank
// number comes first. A bank above 1000 MPa or without a pressure (NaN) is left out: the entries after
// the ordered banks are 0 at 1000 MPa. O(n log n) and no allocation. Start of every step, for HP, MP, LP.
void orderBanksByPressure(BankClass& bankClass);

// Copies every bank into its stepStart and sums storedMass and storageLevel (and, in the trailer-group
// form, the active group's pressure range). Every step, before the dispensing bank selection.
void takeStepStartSnapshot(Station& station);

// Makes every bank available again, except the banks a trailer swap has taken away.
void resetBankFlags(Station& station);

// Sets both availability flags of every bank of every class.
void setAllBankFlags(Station& station, int value);

// While a trailer swap is in progress, keeps the banks it has taken away unavailable.
void blockExchangedBanks(Station& station);

// True when the swap class names a class that has banks.
bool hasSwapClass(const Station& station);

// Sets both flags of the banks of trailer group `group` of the swap class (trailer-group form).
void setGroupFlags(Station& station, int group, int value);

// Both flags 1 for the connected trailer's banks and every bank of the other classes, 0 for the other
// trailers; with `blockDuringSwap`, also 0 for the connected trailer while a swap is in progress.
void resetBankFlagsByGroup(Station& station, bool blockDuringSwap);

// Keeps the banks a swap has taken away (or, with trailer groups, the connected trailer) unavailable.
void blockSwappedBanks(Station& station);

// A bank is full when its pressure exceeds its class's nominal pressure less 0.1 MPa.
inline bool isFull(const BankClass& bankClass, int bank) {
  return bankClass.banks[bank].pressure > bankClass.nominalPressure - kFullMargin;
}

// Whether the availability flags let `bank` be taken as a compressor or feed target besides its
// refillAvailable flag: any bank when refilling while dispensing, else only a bank free to dispense.
bool targetFlagsAllow(const Station& station, const StorageBank& bank);

// Takes `bank` as a compressor or feed target: it is no longer refillable and, unless the station
// refills while dispensing, no longer free to dispense.
void reserveAsTarget(const Station& station, StorageBank& bank);

// The tank of bank `bank` of a class in the station's bank batch, which holds the bank's wall.
inline int bankTank(const BankClass& bankClass, int bank) {
  return bankClass.firstTank + bank - 1;
}

// The bank's state as the copy at the start of a step.
BankSnapshot snapshotOf(const StorageBank& bank);

// Puts a full bank at nominal pressure and ambient temperature in place of `bank` (trailer swaps).
// Returns the mass it holds.
double replaceWithFullBank(Station& station, BankClass& bankClass, int bank);

// Mass balance and thermal step of every bank, HP, then MP, then LP: each bank's flows are the sum of
// the ledger's entries from and to it this step.
void advanceBanks(Station& station);

}  // namespace h2station

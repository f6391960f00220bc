// Supply mode 5: hydrogen produced at the station, fed to the banks while the storage level is low.
#pragma once

#include "station/supply_records.h"
#include "storage/supply_descriptor.h"

namespace h2station {

struct Station;

// Idle production at its rated rate, with its outlet enthalpy; before the first step.
void initializeOnsiteProduction(Station& station);

// Feeds the bank with the largest room while the storage level is below the trigger. Every step in mode 5.
void runOnsiteProduction(Station& station);

// The supply's descriptor, a row of the supply table (storage/supplies.cpp).
extern const SupplyDescriptor kOnsiteProductionSupply;

}  // namespace h2station

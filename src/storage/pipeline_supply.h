// Supply mode 4: a pipeline at fixed pressure that feeds the banks while the storage level is low.
#pragma once

#include "station/supply_records.h"
#include "storage/supply_descriptor.h"

namespace h2station {

struct Station;

// An idle pipeline and its inlet enthalpy; before the first step.
void initializePipelineSupply(Station& station);

// Feeds the bank with the largest room while the storage level is below the trigger. Every step in mode 4.
void runPipelineSupply(Station& station);

// The supply's descriptor, a row of the supply table (storage/supplies.cpp).
extern const SupplyDescriptor kPipelineSupply;

}  // namespace h2station

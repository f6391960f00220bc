// The direct phase of the booster form, in which the booster or the LH2 pump feeds vehicles straight
// from its source: which dispensers it serves this step, and each one's share of its flow. Several
// dispensers in the direct phase share the one flow in proportion to their direct-flow limits.
#pragma once

#include "station/ledger.h"

namespace h2station {

struct Station;

// The sum of the direct-flow limits (kg/s) of the dispensers that fill in the direct phase with the
// hose below `hoseBelow` (Pa): what the booster or the pump may deliver this step.
double directFlowDemand(const Station& station, double hoseBelow);

// True when any dispenser fills in the direct phase.
bool anyDirectFill(const Station& station);

// Gives each served dispenser (as directFlowDemand counts them) its share of `flow` (kg/s for all) as
// its direct flow per dispenser, and every other dispenser none. With `post`, posts each share as an
// entry like `source` (its mover, the place it draws from, the gas's enthalpy and, of a compressor, its
// suction) into the dispenser's vehicle, against that dispenser's hose as the step found it.
void shareDirectFlow(Station& station, double flow, double hoseBelow, bool post, const LedgerEntry& source);

}  // namespace h2station

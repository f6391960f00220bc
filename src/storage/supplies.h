// The supply table: every supply mode's descriptor (storage/supply_descriptor.h), read by the step and
// by everything that lists the supplies (the progress display, the time series, the cost, Python). A new
// supply is a file of its own that defines its descriptor, and its row in storage/supply_list.h.
#pragma once

#include <span>

#include "parameters/station_parameters.h"
#include "storage/supply_descriptor.h"

namespace h2station {

struct Station;

// Every supply, in the order of their totals' columns in the time series.
std::span<const SupplyDescriptor* const> supplies();

// The descriptor of a mode; null for none.
const SupplyDescriptor* supplyOf(SupplyMode mode);

// Sets up the record of every supply (a station uses one; the others stay idle).
void initializeSupplies(Station& station);

// Between two days of a run: the station's supply starts the new day.
void startSupplyDay(Station& station);

// Sub-step 9: the station's supply.
void runSupply(Station& station);

// Stops both compressors and makes every supply's bank feed choose afresh.
void dropRefillsAndFeeds(Station& station);

}  // namespace h2station

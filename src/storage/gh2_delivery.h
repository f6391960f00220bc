// Supply mode 1: tube trailers of compressed hydrogen, called when the storage level is low.
#pragma once

#include <vector>

#include "station/supply_records.h"
#include "storage/supply_descriptor.h"

namespace h2station {

struct Station;

// Fills every allowed trailer with its mass at the reference density; before the first step.
void initializeGh2Delivery(Station& station);

// A new day of the run: its deliveries count against the day's limit from 0.
void startGh2DeliveryDay(Station& station);

// The trailer's call, its feed of the largest-room bank and the end of its visit. Every step in mode 1.
void runGh2Delivery(Station& station);

// The supply's descriptor, a row of the supply table (storage/supplies.cpp).
extern const SupplyDescriptor kGh2DeliverySupply;

}  // namespace h2station

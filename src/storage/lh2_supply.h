// Supply mode 2: liquid hydrogen tanks, their deliveries, and the pump that feeds the banks (or, in the
// booster form's direct phase, the vehicle).
#pragma once

#include "station/supply_records.h"
#include "storage/supply_descriptor.h"

namespace h2station {

struct Station;

// Full LH2 tanks, no delivery, an idle pump; before the first step.
void initializeLh2Supply(Station& station);

// Tops the tanks up while their level is below the trigger. Every step in mode 2.
void runLh2Delivery(Station& station);

// Feeds the first qualifying bank in class order, or the vehicle in the direct phase. Every step when
// the pump is present.
void runLh2Pump(Station& station);

// The LH2 supply's step: the delivery, then the pump when the station has LH2 tanks.
void runLh2Supply(Station& station);

// The supply's descriptor, a row of the supply table (storage/supplies.cpp).
extern const SupplyDescriptor kLh2DeliverySupply;

}  // namespace h2station

// The five supply modes in one table: how each is set up before the first step and how it runs in the
// step's supply sub-step. A new supply is a file of its own (its record's set-up and its step, which
// posts its entries and events to the ledger) and a row here.
#pragma once

#include "parameters/station_parameters.h"

namespace h2station {

struct Station;

struct SupplyOperations {
  SupplyMode mode;
  void (*initialize)(Station&);  // its record from the parameters, before the first step
  void (*run)(Station&);         // its part of the step, when it is the station's supply
  void (*startDay)(Station&);    // a later day of the run begins (its daily limits); null: nothing daily
};

// Sets up the record of every supply (a station uses one; the others stay idle).
void initializeSupplies(Station& station);

// Between two days of a run: the station's supply starts the new day.
void startSupplyDay(Station& station);

// Sub-step 9: the station's supply.
void runSupply(Station& station);

// Stops both compressors and makes the production, pipeline and LH2 pump feeds choose afresh.
void dropRefillsAndFeeds(Station& station);

}  // namespace h2station

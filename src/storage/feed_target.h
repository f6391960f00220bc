// The bank that a supply feeds: one record shared by the GH2 delivery, the LH2 pump, the pipeline and
// the on-site production, its choice, its release and the room that caps the flow into it.
#pragma once

#include <array>

#include "station/ledger.h"
#include "station/supply_records.h"

namespace h2station {

struct Station;

// Chooses the target of `mode` below the pressure limit (Pa): the largest room for the delivery,
// pipeline and production, the first bank in class order for the LH2 pump.
void selectFeedTarget(Station& station, FeedMode mode, double pressureLimit);

// Makes the target refillable again and leaves no target.
void releaseFeedTarget(Station& station);

// Clears every target entry.
inline void clearFeedBanks(FeedTarget& feed) {
  feed.targetBank = {};
}

// Temperature at which the pipeline and the on-site production deliver their gas.
inline constexpr double kSupplyGasTemperature = 273.15 + 15.0;  // K

// How the pipeline and the on-site production differ in their shared bank feed.
struct BankFeedSettings {
  FeedMode mode;
  double pressureLimit;  // Pa: delivery pressure; a target above it less 0.1 MPa is full
  double flowLimit;      // kg/s
  double triggerLevel;   // %: new targets are chosen only below this storage level
};

// One step of a trigger-driven bank feed at a fixed delivery pressure (pipeline, on-site production):
// keeps, drops or chooses the target and sets `flow` (kg/s); `active` is the supply's switch.
void runBankFeed(Station& station, bool& active, double& flow, const BankFeedSettings& settings);

// Posts the step's entry of a supply from `source` into the bank it feeds (if any): `flow` kg/s arriving
// with `enthalpy` J/kg.
void postFeed(Station& station, Mover by, Place source, double flow, double enthalpy);

// Room of the current target this step, kg: what it lacks to a full bank, plus nine tenths of the flow
// of each dispenser that draws from it, when the mode counts that share.
double feedRoom(const Station& station, FeedMode mode);

}  // namespace h2station

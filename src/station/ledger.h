// The ledger of one step: every movement of hydrogen that an operation decided this step (from, to, kg,
// specific enthalpy) and every change of state it made (a trailer arrives, a swap completes, a fill
// ends). The operations post to it; the bank step sums a bank's entries into its flows, and the
// observers read it at the step's end. Its room is reserved at set-up and it is cleared at the start of
// every step, so the step allocates nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "station/day_state.h"

namespace h2station {

// Where hydrogen is taken from or put to.
enum class PlaceKind : std::uint8_t {
  none,        // nowhere: an entry that names no place on one side
  bank,        // a storage bank: classCode, number
  vehicle,     // the vehicle at a dispenser: number is the dispenser, from 1
  lh2Tanks,    // the station's liquid hydrogen tanks
  lh2Tanker,   // a liquid hydrogen delivery
  gh2Trailer,  // a delivered tube trailer: number is the delivery
  pipeline,
  production,  // the on-site production
};

struct Place {
  PlaceKind kind = PlaceKind::none;
  int classCode = 0;  // banks: 1 HP, 2 MP, 3 LP
  int number = 0;     // the bank, the dispenser or the delivery
  friend bool operator==(const Place&, const Place&) = default;
};

inline Place bankPlace(int classCode, int bank) {
  return {PlaceKind::bank, classCode, bank};
}
inline Place vehiclePlace(int dispenser) {
  return {PlaceKind::vehicle, 0, dispenser};
}

// True for the places whose hydrogen the station holds: the banks and the LH2 tanks.
inline bool isStorage(const Place& place) {
  return place.kind == PlaceKind::bank || place.kind == PlaceKind::lh2Tanks;
}

// What moved the hydrogen of an entry.
enum class Mover : std::uint8_t {
  dispenser,     // the dispensers, from the dispensing bank to the vehicle
  hpCompressor,  // the HP compressor (the booster form: into the vehicle)
  mpCompressor,
  gh2Delivery,  // a tube trailer into a bank
  lh2Delivery,  // a delivery into the LH2 tanks
  lh2Pump,      // the LH2 pump and vaporiser, into a bank or the vehicle
  pipeline,
  production,
};

struct LedgerEntry {
  Mover by = Mover::dispenser;
  Place from;
  Place to;
  double mass = 0.0;      // kg moved in the step
  double enthalpy = 0.0;  // J/kg of the gas as it arrives at `to`; gas leaves a bank at the bank's own
  // The state the mover worked between, as it decided the flow, for the energy it spent: a compressor's
  // suction (its source bank at the step's start) and discharge (its target bank at the step's start,
  // or the hose); gas into a vehicle, by any mover, the hose's pressure and temperature, to which the
  // precooler brings it. Zero where the mover spends nothing on them.
  double suctionPressure = 0.0;       // Pa
  double suctionTemperature = 0.0;    // K
  double dischargePressure = 0.0;     // Pa
  double dischargeTemperature = 0.0;  // K
};

// The kinds of the day's events. The ledger carries the changes of state that operations post; the
// starts and stops of flows are found by the results from the entries (a flow starts and stops as it
// moves gas or not).
enum class EventKind : std::uint8_t {
  gh2DeliveryStart,     // a tube trailer arrives (number: the delivery)
  gh2DeliveryEnd,       // it leaves; mass: what it put into the banks
  lh2DeliveryStart,     // an LH2 delivery starts (number: the delivery)
  lh2DeliveryEnd,       // it ends; mass: what it put into the LH2 tanks
  swapStart,            // a trailer swap takes banks away (number: the swap)
  swapComplete,         // full banks are in place; mass: what they hold (removedMass: what left)
  pipelineFeedStart,    // the pipeline starts feeding, into a bank
  pipelineFeedStop,     // ... stops; the last bank fed; mass: what it fed since it started
  productionFeedStart,  // the on-site production starts feeding a bank
  productionFeedStop,
  lh2PumpStart,  // the LH2 pump starts feeding a bank (or, booster form, the vehicle)
  lh2PumpStop,
  hpCompressorStart,  // the HP compressor (booster: into the vehicle) starts moving gas, on a pair
  hpCompressorStop,   // ... stops; its last pair; mass: what it moved since it started
  mpCompressorStart,
  mpCompressorStop,
  fillStart,  // a vehicle is connected (number: the fill; hour and position in the schedule)
  fillEnd,    // its fill ends (number: the fill; reason)
};

struct LedgerEvent {
  EventKind kind = EventKind::fillStart;
  int number = 0;            // delivery, swap or fill number
  int dispenser = 0;         // fills: the dispenser, from 1
  int hour = 0;              // fill starts: the hour of the schedule the vehicle belongs to
  int position = 0;          // fill starts: the vehicle's place in its hour, from 1
  double mass = 0.0;         // kg: what a delivery put in, what the full banks of a swap hold
  double removedMass = 0.0;  // kg: swap completions, what the banks taken away held
  FillEndReason reason = FillEndReason::none;  // fill ends
  int vehicle = 0;  // fill starts with arrivals: the vehicle's number in the day's list, from 1
};

struct StepLedger {
  std::vector<LedgerEntry> entries;  // this step's, in the order posted; room reserved at set-up
  std::vector<LedgerEvent> events;
  long long lost = 0;  // entries and events beyond the reserved room, over the day (never expected)
};

// Reserves room for the most entries and events one step can post; the day's loss count starts at 0.
inline void reserveLedger(StepLedger& ledger, int entries, int events) {
  ledger.entries.clear();
  ledger.events.clear();
  ledger.entries.reserve(static_cast<std::size_t>(entries));
  ledger.events.reserve(static_cast<std::size_t>(events));
  ledger.lost = 0;
}

// Empties the ledger for a new step; the room stays.
inline void clearLedger(StepLedger& ledger) {
  ledger.entries.clear();
  ledger.events.clear();
}

// Posts an entry or an event; beyond the reserved room it is only counted in `lost`, never stored, so
// that the step never allocates.
inline void postEntry(StepLedger& ledger, const LedgerEntry& entry) {
  if (ledger.entries.size() < ledger.entries.capacity())
    ledger.entries.push_back(entry);
  else
    ++ledger.lost;
}
inline void postEvent(StepLedger& ledger, const LedgerEvent& event) {
  if (ledger.events.size() < ledger.events.capacity())
    ledger.events.push_back(event);
  else
    ++ledger.lost;
}

// What the storage (the banks and the LH2 tanks) gains in the step by the ledger, kg: the entries into it
// from outside it less those out of it, and what the full banks of a completed swap hold less what the
// banks taken away held. The storage's change over the step differs from it by the step's balance error.
inline double storageGain(const StepLedger& ledger) {
  double gain = 0.0;
  for (const LedgerEntry& entry : ledger.entries) {
    if (isStorage(entry.to) && !isStorage(entry.from)) gain += entry.mass;
    if (isStorage(entry.from) && !isStorage(entry.to)) gain -= entry.mass;
  }
  for (const LedgerEvent& event : ledger.events)
    if (event.kind == EventKind::swapComplete) gain += event.mass - event.removedMass;
  return gain;
}

}  // namespace h2station

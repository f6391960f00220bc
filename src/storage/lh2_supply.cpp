#include "storage/lh2_supply.h"

#include <algorithm>
#include <limits>

#include "physics/property_lookups.h"
#include "station/station.h"
#include "storage/banks.h"
#include "storage/direct_flow.h"
#include "storage/feed_target.h"

namespace h2station {
namespace {

constexpr double kPumpMinimumStorage = 0.1;        // kg in the tanks below which the pump stops
constexpr double kPumpMinimumRoom = 1.0 / 3600.0;  // kg of room below which a bank feed ends

void updateLevel(Lh2Storage& storage) {
  storage.level = storage.mass / storage.capacity * 100.0;
}

// The bank feed: keeps or chooses the target and sets the step's flow. Returns false when the pump
// has no target and the call ends without touching the storage.
bool feedBank(Station& station) {
  Lh2Pump& pump = station.lh2Pump;
  FeedTarget& feed = station.feedTarget;
  if (pump.active && feed.targetClass != 0 &&
      isFull(bankClass(station, feed.targetClass), feed.targetBank[feed.targetClass])) {
    releaseFeedTarget(station);
    pump.active = false;
  }
  if (!pump.active) {
    selectFeedTarget(station, FeedMode::lh2Pump, station.parameters.lh2PumpStopPressure);
    if (feed.targetClass != 0) pump.active = true;
  }
  if (!pump.active) {
    pump.flow = 0.0;
    clearFeedBanks(feed);
    return false;
  }
  const double room = feed.targetClass == 0 ? 0.0 : feedRoom(station, FeedMode::lh2Pump);
  pump.flow = std::min(room / station.state.timeStep, pump.rate);
  if (station.lh2Storage.mass < kPumpMinimumStorage || room < kPumpMinimumRoom) {
    pump.active = false;
    pump.flow = 0.0;
    releaseFeedTarget(station);
  }
  return true;
}

// The direct feed of the booster form's direct phase: the vehicles take the pump's flow, shared among
// the dispensers in the direct phase, each entering its vehicle as an entry.
void feedVehicles(Station& station) {
  Lh2Pump& pump = station.lh2Pump;
  constexpr double kAnyHose = std::numeric_limits<double>::infinity();
  const double rate = std::min(pump.rate, directFlowDemand(station, kAnyHose));
  if (station.lh2Storage.mass >= kPumpMinimumStorage) {
    pump.flow = rate;
  } else {
    pump.flow = 0.0;
    pump.active = false;
  }
  shareDirectFlow(station, pump.flow, kAnyHose, true, {Mover::lh2Pump, {PlaceKind::lh2Tanks}, {}, 0.0, 0.0});
}

// The step's entry of the pump into the bank it feeds, which takes the vaporised gas at its own
// pressure and the ambient temperature.
void postPumpFlow(Station& station) {
  const Lh2Pump& pump = station.lh2Pump;
  const FeedTarget& feed = station.feedTarget;
  if (!isBankClass(feed.targetClass) || feed.targetBank[feed.targetClass] <= 0) return;
  const double pressure =
      bankClass(station, feed.targetClass).banks[feed.targetBank[feed.targetClass]].stepStart.pressure;
  postFeed(station, Mover::lh2Pump, {PlaceKind::lh2Tanks}, pump.flow,
           enthalpyAt(tables(station), pressure, station.state.ambientTemperature));
}

}  // namespace

void initializeLh2Supply(Station& station) {
  const StationParameters& p = station.parameters;
  Lh2Storage& storage = station.lh2Storage;
  storage.tankCount = p.lh2TankCount;
  storage.tankVolume = p.lh2TankVolume;
  storage.capacity = storage.tankVolume * kLh2Density * storage.tankCount;
  storage.mass = storage.capacity;
  storage.level = 100.0;
  station.lh2Delivery = Lh2Delivery{};
  station.lh2Pump = Lh2Pump{};
  station.lh2Pump.rate = p.lh2PumpFlow;
}

void runLh2Delivery(Station& station) {
  Lh2Storage& storage = station.lh2Storage;
  Lh2Delivery& delivery = station.lh2Delivery;
  const double rate = station.parameters.lh2DeliveryRate * station.state.timeStep;  // kg this step
  if (storage.level < station.parameters.lh2DeliveryTriggerLevel && !delivery.inProgress) {
    delivery.inProgress = true;
    ++delivery.count;
    delivery.deliveredAtStart = delivery.deliveredTotal;
    postEvent(station.ledger, {EventKind::lh2DeliveryStart, delivery.count});
  }
  if (!delivery.inProgress) return;
  double added = rate;
  if (storage.mass + rate >= storage.capacity) {
    added = storage.capacity - storage.mass;
    storage.mass = storage.capacity;
    delivery.inProgress = false;
  } else {
    storage.mass += rate;
  }
  delivery.deliveredTotal += added;
  updateLevel(storage);
  postEntry(station.ledger, {Mover::lh2Delivery, {PlaceKind::lh2Tanker}, {PlaceKind::lh2Tanks}, added, 0.0});
  if (!delivery.inProgress)
    postEvent(station.ledger, {EventKind::lh2DeliveryEnd, delivery.count, 0, 0, 0,
                               delivery.deliveredTotal - delivery.deliveredAtStart});
}

void runLh2Supply(Station& station) {
  runLh2Delivery(station);
  if (station.parameters.lh2PumpPresent) runLh2Pump(station);
}

void runLh2Pump(Station& station) {
  Lh2Pump& pump = station.lh2Pump;
  FeedTarget& feed = station.feedTarget;
  const bool direct = anyDirectFill(station);
  if (direct) {
    releaseFeedTarget(station);
    pump.active = true;
    feedVehicles(station);
  } else if (!feedBank(station)) {
    return;
  }
  station.lh2Storage.mass -= pump.flow * station.state.timeStep;
  updateLevel(station.lh2Storage);
  if (feed.targetClass == 0) clearFeedBanks(feed);
  if (!direct) postPumpFlow(station);
}

namespace {

void stopLh2Pump(Station& station) {
  station.lh2Pump.active = false;
}

double lh2DeliverySupplyTotal(const Station& station) {
  return station.lh2Delivery.deliveredTotal;
}

}  // namespace

const SupplyDescriptor kLh2DeliverySupply = {
    .mode = SupplyMode::lh2Delivery,
    .initialize = initializeLh2Supply,
    .run = runLh2Supply,
    .dropFeed = stopLh2Pump,
    .total = lh2DeliverySupplyTotal,
    .hydrogenBought = true,
    .progressLabel = "Amount of LH2 delivered",
    .seriesTitle = "LH2 delivery amount",
    .seriesColumn = "lh2_delivered_kg",
    .name = "LH2 delivered",
    .summaryPrefix = "lh2_",
    .startEvent = "lh2-delivery-start",
    .startEventName = "LH2 delivery",
};

}  // namespace h2station

#include "storage/liquid_supply.h"

#include <algorithm>

#include "station/station.h"
#include "storage/banks.h"
#include "storage/feed_target.h"

namespace h2station {
namespace {

constexpr double kPumpMinimumStorage = 0.1;        // kg in the tanks below which the pump stops
constexpr double kPumpMinimumRoom = 1.0 / 3600.0;  // kg of room below which a bank feed ends

void updateLevel(LiquidStorage& storage) {
  storage.level = storage.mass / storage.capacity * 100.0;
}

// The bank feed: keeps or chooses the target and sets the step's flow. Returns false when the pump
// has no target and the call ends without touching the storage.
bool feedBank(Station& station) {
  LiquidPump& pump = station.liquidPump;
  FeedTarget& feed = station.feedTarget;
  if (pump.active && feed.targetClass != 0 &&
      isFull(bankClass(station, feed.targetClass), feed.targetBank[feed.targetClass])) {
    releaseFeedTarget(station);
    pump.active = false;
  }
  if (!pump.active) {
    selectFeedTarget(station, FeedMode::liquidPump, station.parameters.lh2PumpStopPressure);
    if (feed.targetClass != 0) pump.active = true;
  }
  if (!pump.active) {
    pump.flow = 0.0;
    clearFeedBanks(feed);
    return false;
  }
  const double room = feed.targetClass == 0 ? 0.0 : feedRoom(station, FeedMode::liquidPump);
  pump.flow = std::min(room / station.state.timeStep, pump.rate);
  if (station.liquidStorage.mass < kPumpMinimumStorage || room < kPumpMinimumRoom) {
    pump.active = false;
    pump.flow = 0.0;
    releaseFeedTarget(station);
  }
  return true;
}

// The direct feed of the booster form's direct phase: the vehicle takes the pump's flow.
void feedVehicle(Station& station) {
  LiquidPump& pump = station.liquidPump;
  StationState& s = station.state;
  const double rate = std::min(pump.rate, s.directFlowLimit);
  if (s.fillState == FillState::filling && station.liquidStorage.mass >= kPumpMinimumStorage) {
    pump.flow = rate;
  } else {
    pump.flow = 0.0;
    if (station.liquidStorage.mass < kPumpMinimumStorage) pump.active = false;
  }
  s.directFlowPerDispenser = pump.flow / station.parameters.dispenserCount;
}

}  // namespace

void initializeLiquidSupply(Station& station) {
  const StationParameters& p = station.parameters;
  LiquidStorage& storage = station.liquidStorage;
  storage.tankCount = p.lh2TankCount;
  storage.tankVolume = p.lh2TankVolume;
  storage.capacity = storage.tankVolume * kLiquidDensity * storage.tankCount;
  storage.mass = storage.capacity;
  storage.level = 100.0;
  station.liquidDelivery = LiquidDelivery{};
  station.liquidPump = LiquidPump{};
  station.liquidPump.rate = p.lh2PumpFlow;
}

void runLiquidDelivery(Station& station) {
  LiquidStorage& storage = station.liquidStorage;
  LiquidDelivery& delivery = station.liquidDelivery;
  const double rate = station.parameters.lh2DeliveryRate * station.state.timeStep;  // kg this step
  if (storage.level < station.parameters.lh2DeliveryTriggerLevel && !delivery.inProgress)
    delivery.inProgress = true;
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
}

void runLiquidPump(Station& station) {
  LiquidPump& pump = station.liquidPump;
  FeedTarget& feed = station.feedTarget;
  if (station.state.boosterPhase == BoosterPhase::direct) {
    releaseFeedTarget(station);
    pump.active = true;
    feedVehicle(station);
  } else if (!feedBank(station)) {
    return;
  }
  station.liquidStorage.mass -= pump.flow * station.state.timeStep;
  updateLevel(station.liquidStorage);
  if (feed.targetClass == 0) clearFeedBanks(feed);
}

}  // namespace h2station

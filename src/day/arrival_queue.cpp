/*
 * Puts arriving vehicles on dispensers, or in a queue when none is free, and gives dispensers back
 * after their fills. An admission pass covers the step that ends at the station clock: it serves
 * the queue, takes in the arrivals that are due, then drops vehicles that have waited too long.
 * The queue holds indexes into the day's vehicle list, where the fate of each vehicle is recorded.
 */
#include "day/arrival_queue.h"

#include <algorithm>
#include <cmath>

#include "dispensing/booster.h"
#include "dispensing/dispensing.h"
#include "physics/filled_tank.h"
#include "physics/property_lookups.h"
#include "station/station.h"

namespace h2station {
namespace {

// The first free dispenser, or -1.
int freeDispenser(const Station& station, double now) {
  for (int d = 0; d < static_cast<int>(station.dispensers.size()); ++d) {
    const DispenserState& ds = station.dispensers[d];
    // An idle dispenser may still be in its changeover, which releaseDispenser adds to freeFrom,
    // so both tests are needed.
    if (ds.fillState == FillState::idle && now >= ds.freeFrom) return d;
  }
  return -1;
}

// The vehicle `index` of the day's list connects to dispenser `d`, which takes its tank.
void connectArriving(Station& station, int index, int d) {
  StationState& s = station.state;
  ArrivingVehicle& vehicle = station.arrivals.vehicles[index];
  VehicleTank& v = station.vehicles[d];
  v.capacity = vehicle.capacity;
  v.fullDensity = vehicle.fullDensity;
  v.volume = vehicle.capacity / vehicle.fullDensity;
  v.innerArea = vehicleTankArea(station.parameters, vehicle.capacity);
  s.fillingEvents += 1;
  vehicle.fate = VehicleFate::connected;
  // Recorded dispenser and vehicle numbers count from one, while ds.vehicle keeps the zero-based
  // index.
  vehicle.dispenser = d + 1;
  vehicle.fill = s.fillingEvents;
  LedgerEvent connected{EventKind::fillStart, s.fillingEvents, d + 1};
  connected.hour = vehicle.hour;
  connected.position = vehicle.position;
  connected.vehicle = index + 1;
  postEvent(station.ledger, connected);
  connectVehicle(station, d, vehicle.initialMass, s.fillingEvents, vehicle.targetSoc);
  DispenserState& ds = station.dispensers[d];
  ds.vehicle = index;
  ds.fillEndTime = s.clock + nominalRampTime(station, d);
  if (station.form.booster) startDirectPhaseTracking(station, d);
}

}  // namespace

void admitArrivals(Station& station) {
  ArrivalDay& day = station.arrivals;
  const StationState& s = station.state;
  const double now = s.clock - s.timeStep;
  while (queueLength(day) > 0) {
    const int d = freeDispenser(station, now);
    if (d < 0) break;
    connectArriving(station, day.queue[day.queueHead++], d);
  }
  // The list must be in time order, since the loop stops at the first vehicle still to come;
  // day.next carries over to the next call.
  for (; day.next < day.vehicles.size() && day.vehicles[day.next].time <= now; ++day.next) {
    const int index = static_cast<int>(day.next);
    ArrivingVehicle& vehicle = day.vehicles[index];
    // A newcomer gets a dispenser directly only when nobody waits, so it cannot overtake the
    // queue.
    const int d = queueLength(day) == 0 ? freeDispenser(station, now) : -1;
    if (d >= 0) {
      connectArriving(station, index, d);
    } else if (queueLength(day) >= day.mostWaiting) {
      vehicle.fate = VehicleFate::balked;
      vehicle.leftAt = vehicle.time;
    } else {
      vehicle.fate = VehicleFate::waiting;
      day.queue.push_back(index);
    }
  }
  // In arrival order, the first to wait is the first whose patience runs out.
  while (queueLength(day) > 0) {
    ArrivingVehicle& first = day.vehicles[day.queue[day.queueHead]];
    // The limit must fall strictly before the step's end. With steps of 1, an arrival at 100 and a
    // longest wait of 60, the vehicle stays at clock 160; at clock 161 it is first offered a
    // dispenser, then leaves with leftAt 160.
    if (!(first.time + day.longestWait < now + s.timeStep)) break;
    first.fate = VehicleFate::leftQueue;
    first.leftAt = first.time + day.longestWait;
    ++day.queueHead;
  }
}

void releaseDispenser(Station& station, int d) {
  DispenserState& ds = station.dispensers[d];
  const StationState& s = station.state;
  const double ended = endsBeforeTheStepsFlow(ds.fillEndReason) ? s.clock - s.timeStep : s.clock;
  ds.fillState = FillState::idle;
  ds.freeFrom = ended + station.parameters.changeoverTime;
}

double nominalRampTime(const Station& station, int d) {
  const VehicleTank& v = station.vehicles[d];
  const double ambient = station.state.ambientTemperature;
  const double target =
      pressureAt(tables(station), v.fullDensity * station.dispensers[d].targetSoc / 100.0, ambient);
  const double rate = station.dispensers[d].rampRate;
  // Rounded up to a whole number, and zero when the tank already reaches the target pressure: a
  // gap of 50 at a rate of 0.3 gives 167.
  return rate > 0.0 ? std::ceil(std::max(target - v.initialPressure, 0.0) / rate) : 0.0;
}

}  // namespace h2station

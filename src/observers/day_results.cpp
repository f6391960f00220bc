/*
 * Turns a simulated run into its records and summary: vehicles, events, days, and totals over
 * them. It reads the station's state and the current step's ledger, and keeps in DayResults what
 * must last between steps, such as open fills, running flows and the last storage mass.
 * beginDayResults opens the run; recordDayStart and recordDayEnd bracket a day; finishDayResults
 * closes what is still open and derives the summary. Within a step recordFillingVehicle must come
 * before recordStepEnd, which closes a fill through the index the former stored.
 */
#include "observers/day_results.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/units.h"
#include "day/periodic_start.h"
#include "observers/verdict.h"
#include "parameters/parameter_table.h"
#include "physics/property_lookups.h"
#include "station/arrival_records.h"
#include "station/station.h"
#include "storage/banks.h"
#include "storage/trailer_groups.h"
#include "storage/trailer_swap.h"

namespace h2station {
namespace {

constexpr int kTankClassPosition = 9;  // the tank-class parameter
constexpr int kSupplyPosition = 0;     // the supply parameter
constexpr int kNamedSwapBanks = 64;    // banks an event's bit set can name

// The LH2 storage and the banks are summed together, so mass moved from one to the other changes
// two terms but not the result. Banks are numbered from 1, so element 0 of `banks` is left out.
double storedMass(const Station& station) {
  double mass = station.lh2Storage.mass;
  for (const BankClass& c : station.classes)
    for (int i = 1; i <= c.count; ++i) mass += c.banks[i].mass;
  return mass;
}

// In percent of the full density: with a volume of 0.125 and a full density of 40, a mass of 4
// gives 4 / 0.125 / 40 * 100 = 80. Volume and full density must not be zero.
double socOfMass(const VehicleTank& v, double mass) {
  return mass / v.volume / v.fullDensity * 100.0;
}

// The mass from `arrivalMass` to the target-SOC mass of a scheduled vehicle.
double neededMassFrom(const Station& station, double arrivalMass) {
  // A vehicle that arrives at or above its target needs nothing, rather than a negative mass that
  // would lower the sums of its hour and day.
  return std::max(station.demand.targetMass - arrivalMass, 0.0);
}

// The mass from its arrival to its target of the vehicle at a dispenser, or of a vehicle of an arrival
// list; as the schedule's target mass for the schedule's vehicle.
double neededMassOf(const VehicleTank& v, double targetSoc) {
  // With a full density of 40, a target of 95 % and a volume of 0.125 the target mass is 38 *
  // 0.125 = 4.75; a vehicle arriving with 0.75 needs 4.0, one arriving above 4.75 needs 0.
  return std::max((v.fullDensity * targetSoc / 100.0) * v.volume - v.initialMass, 0.0);
}

// Both tests are needed: `eventRoom` is the limit recordDayStart sets for the day, while the
// capacity test keeps push_back from reallocating the records in the middle of a step.
void addEvent(DayResults& results, const EventRecord& event) {
  // The room was reserved at the start of the day; an event beyond it is only counted.
  if (results.events.size() < results.eventRoom && results.events.size() < results.events.capacity())
    results.events.push_back(event);
  else
    ++results.summary.eventsNotRecorded;
}

// The time is the clock at the end of the step, so an event is placed no finer than a step. The
// state counts days from 0 and the records count them from 1.
EventRecord eventAt(const Station& station, EventKind kind) {
  EventRecord event;
  event.time = station.state.clock;
  event.day = station.state.day + 1;
  event.kind = kind;
  return event;
}

// A place that is not a bank gives a default BankName, so followPair sees no change of pair while
// a flow keeps coming from, or going to, such a place.
BankName bankNameOf(const Place& place) {
  return place.kind == PlaceKind::bank ? BankName{place.classCode, place.number} : BankName{};
}

// The first entry of a mover this step, or null; a mover posts one a step, or (the booster and the LH2
// pump feeding several vehicles) one for each vehicle, all from the same source.
const LedgerEntry* entryBy(const Station& station, Mover by) {
  for (const LedgerEntry& entry : station.ledger.entries)
    if (entry.by == by) return &entry;
  return nullptr;
}

// The pair a mover runs on this step (its first entry, `mass` over all): on while it moves gas into a
// bank or a vehicle.
FlowingPair pairOf(const LedgerEntry* entry, double mass) {
  FlowingPair now;
  // Written as a negated comparison so that a NaN mass also counts as not running. The pair
  // returned is then the default one, whose `on` must be false for followPair to see the stop.
  if (entry == nullptr || !(mass > 0.0)) return now;
  const bool intoBank = entry->to.kind == PlaceKind::bank;
  if (!intoBank && entry->to.kind != PlaceKind::vehicle) return now;
  // A compressor moves gas only on a pair with a suction bank.
  const bool compressor = entry->by == Mover::hpCompressor || entry->by == Mover::mpCompressor;
  if (compressor && entry->from.kind != PlaceKind::bank) return now;
  now.on = true;
  now.from = bankNameOf(entry->from);
  now.to = bankNameOf(entry->to);
  return now;
}

// What a mover moved this step, over all its entries.
double massBy(const Station& station, Mover by) {
  double mass = 0.0;
  for (const LedgerEntry& entry : station.ledger.entries)
    if (entry.by == by) mass += entry.mass;
  // Zero when the mover posted nothing, which pairOf reads as a flow that is off.
  return mass;
}

// Compares a flow with the step before. A flow starts and stops as it moves gas or not; a change of
// bank or pair while it runs is counted, not written, since the cascade may alternate banks every step.
void followPair(DayResults& results, const Station& station, FlowingPair& before, FlowingPair now,
                double stepMass, EventKind start, EventKind stop, CompressorTally* tally) {
  // The stop is described from `before`, since `now` is empty in the step where the flow ceases.
  // `before` has gathered the mass and the changes since the start, so the event tells what the
  // whole run of the flow moved.
  if (before.on && !now.on) {
    EventRecord event = eventAt(station, stop);
    event.from = before.from;
    event.to = before.to;
    event.mass = before.mass;
    event.changes = before.changes;
    addEvent(results, event);
  } else if (now.on && !before.on) {
    // The start event carries no mass, as the flow has only begun; its total comes with the stop
    // event.
    EventRecord event = eventAt(station, start);
    event.from = now.from;
    event.to = now.to;
    addEvent(results, event);
    if (tally != nullptr) ++tally->starts;
  } else if (now.on) {
    const bool changed = !(now.from == before.from) || !(now.to == before.to);
    // The count and the mass live in the pair and are handed on from step to step. A flow that
    // goes from bank 1 to 2, then 1 to 3, then 1 to 2 again ends with two changes, yet has one
    // start and one stop event.
    now.changes = before.changes + (changed ? 1 : 0);
    now.mass = before.mass;
    if (changed && tally != nullptr) ++tally->pairChanges;
  }
  // Must follow the branches above: a running flow has just taken over the earlier mass, while a
  // starting one still holds a fresh pair's, so this step is added once in either case.
  now.mass += stepMass;
  if (now.on && tally != nullptr) {
    // The whole step counts as running time even if the compressor moved gas for only a part of
    // it.
    tally->runningTime += station.state.timeStep;
    tally->mass += stepMass;
  }
  // Stored also when the flow is off, so that the next step with gas is recognised as a new start.
  before = now;
}

// The banks a swap takes away: in place, those it disconnected; with trailer groups, the outgoing one.
void nameSwappedBanks(const Station& station, EventRecord& event) {
  const TrailerSwap& swap = station.trailerSwap;
  event.swapClass = swap.swapClass;
  event.trailerGroup = station.form.trailerGroups ? swap.outgoingGroup : 0;
  // Without a swap class there are no banks to go through; the event keeps its class and group but
  // names no banks.
  if (!hasSwapClass(station)) return;
  const int count = bankClass(station, swap.swapClass).count;
  for (int b = 1; b <= count; ++b) {
    // `disconnected` is indexed by the bank's number, so its size is checked before the element is
    // read; a bank beyond it counts as not taken away.
    const bool away = station.form.trailerGroups
                          ? isOutgoingTrailerBank(station, swap.swapClass, b)
                          : b < static_cast<int>(swap.disconnected.size()) && swap.disconnected[b] == 1;
    if (!away) continue;
    ++event.swappedBankCount;
    // Bank b is bit b - 1: banks 1 and 3 give 1 + 4 = 5. A bank above 64 is counted but not named,
    // because shifting a 64-bit value by 64 or more is undefined.
    if (b <= kNamedSwapBanks) event.swappedBanks |= 1ULL << (b - 1);
  }
}

// The deliveries and swaps the supply posted this step.
void observeSupply(DayResults& results, const Station& station) {
  FlowsSeen& seen = results.seen;
  for (const LedgerEvent& posted : station.ledger.events) {
    EventRecord event = eventAt(station, posted.kind);
    event.number = posted.number;
    event.mass = posted.mass;
    switch (posted.kind) {
      case EventKind::gh2DeliveryStart:
        // The number of the delivery under way, with 0 for none. closeAtDayEnd reads it to decide
        // whether a delivery must still be given an end.
        seen.gh2Delivery = posted.number;
        break;
      case EventKind::gh2DeliveryEnd:
        seen.gh2Delivery = 0;
        break;
      case EventKind::lh2DeliveryStart:
        seen.lh2Delivery = posted.number;
        // Counted at the start, so a delivery still running when the run ends is included; swaps,
        // in contrast, are counted below when they complete.
        ++results.summary.lh2Deliveries;
        break;
      case EventKind::lh2DeliveryEnd:
        seen.lh2Delivery = 0;
        break;
      case EventKind::swapStart:
        nameSwappedBanks(station, event);
        break;
      case EventKind::swapComplete:
        nameSwappedBanks(station, event);
        event.removedMass = posted.removedMass;
        ++results.summary.swapsCompleted;
        break;
      default:
        // `continue` acts on the loop and not on the switch, so these kinds skip addEvent; the
        // cases that `break` reach it.
        continue;  // fills are the fills' records; flows are followed from the entries
    }
    addEvent(results, event);
  }
}

// The feeds and compressors, from the entries they posted this step.
void observeFlows(DayResults& results, const Station& station) {
  FlowsSeen& seen = results.seen;
  // `pair` is a reference into `results.seen`, so followPair updates the state kept for the next
  // step and not a copy.
  struct Follow {
    Mover by;
    FlowingPair& pair;
    EventKind start, stop;
    CompressorTally* tally;
  };
  // Only the two compressors have a tally of starts, pair changes, running time and mass; the
  // feeds and the pump pass null and leave only their events.
  const Follow follows[] = {
      {Mover::pipeline, seen.pipeline, EventKind::pipelineFeedStart, EventKind::pipelineFeedStop, nullptr},
      {Mover::production, seen.production, EventKind::productionFeedStart, EventKind::productionFeedStop,
       nullptr},
      {Mover::lh2Pump, seen.pump, EventKind::lh2PumpStart, EventKind::lh2PumpStop, nullptr},
      {Mover::hpCompressor, seen.hpCompressor, EventKind::hpCompressorStart, EventKind::hpCompressorStop,
       &results.summary.hpCompressor},
      {Mover::mpCompressor, seen.mpCompressor, EventKind::mpCompressorStart, EventKind::mpCompressorStop,
       &results.summary.mpCompressor},
  };
  for (const Follow& f : follows) {
    // Each mover is followed in every step, also when it posted nothing: the missing entry is what
    // turns the pair off and writes the stop event.
    const double mass = massBy(station, f.by);
    followPair(results, station, f.pair, pairOf(entryBy(station, f.by), mass), mass, f.start, f.stop,
               f.tally);
  }
}

// The storage's change in the step against what the ledger says it gained: the step's balance error.
void checkStepBalance(DayResults& results, const Station& station) {
  const double storage = storedMass(station);
  // If the storage was 500 before the step, the ledger says it gained 2 and it now holds 501.999,
  // the error is 0.001. The absolute value lets the summary keep the largest error of either sign.
  const double error = std::abs(storage - results.storage - storageGain(station.ledger));
  results.summary.balanceMaxStepError = std::max(results.summary.balanceMaxStepError, error);
  // The measured storage, not the expected one, becomes the next step's reference, so an error
  // counts in the step that made it and does not carry over into later ones.
  results.storage = storage;
}

void observeBankPressures(DayResults& results, const Station& station) {
  for (const BankClass& c : station.classes) {
    // The arrays have one place per class, found by the class code less one, so codes must start
    // at 1. Both minima start at infinity, and the first bank looked at replaces them.
    ClassLowestPressure& lowest = results.summary.lowestPressure[c.code - 1];
    double& dayLowest = results.dayLowest[c.code - 1];
    for (int b = 1; b <= c.count; ++b) {
      // A bank that is away is not part of the station in this step, so its pressure must not set
      // the lowest of the day or the run.
      if (isBankAway(station, c.code, b)) continue;
      dayLowest = std::min(dayLowest, c.banks[b].pressure);
      // An equal pressure is passed over, so the bank and time kept are those of the first
      // occurrence of the lowest value.
      if (c.banks[b].pressure >= lowest.pressure) continue;
      lowest.pressure = c.banks[b].pressure;
      lowest.bank = b;
      lowest.time = station.state.clock;
    }
  }
}

// What the day left running: a fill, a delivery, a feed or a compressor gets its end at the last clock.
void closeAtDayEnd(DayResults& results, const Station& station) {
  // Reached only through finishDayResults, at the end of the run. A fill or flow that goes on over
  // an earlier midnight is therefore not cut there but stays one record.
  const double clock = station.state.clock;
  // Taken by reference so that clearing it below really closes the slot. The mass and pressures of
  // the fill are already those of its last observed step; only its reason and time are missing.
  for (std::size_t& open : results.openFill) {
    if (open == kNoOpenFill) continue;
    FillRecord& fill = results.fills[open];
    fill.endReason = FillEndReason::dayEnd;
    fill.endTime = clock;
    open = kNoOpenFill;
  }
  FlowsSeen& seen = results.seen;
  // `atDayEnd` marks an end that was written because the run stopped, as opposed to one the
  // station itself posted or the flow showed.
  auto closeWith = [&](EventKind kind, int number, double mass) {
    EventRecord event = eventAt(station, kind);
    event.number = number;
    event.mass = mass;
    event.atDayEnd = true;
    return event;
  };
  if (seen.gh2Delivery > 0) {
    const Gh2Delivery& gas = station.gh2Delivery;
    const int d = seen.gh2Delivery;
    // `delivered` is indexed by trailer slot and not by delivery number, so the number is
    // converted first; a slot outside the vector reports a mass of 0.
    const int trailer = trailerSlot(gas, d);
    addEvent(results,
             closeWith(EventKind::gh2DeliveryEnd, d,
                       trailer < static_cast<int>(gas.delivered.size()) ? gas.delivered[trailer] : 0.0));
  }
  if (seen.lh2Delivery > 0)
    addEvent(results, closeWith(EventKind::lh2DeliveryEnd, seen.lh2Delivery,
                                station.lh2Delivery.deliveredTotal - station.lh2Delivery.deliveredAtStart));
  const std::pair<FlowingPair*, EventKind> flows[] = {{&seen.pipeline, EventKind::pipelineFeedStop},
                                                      {&seen.production, EventKind::productionFeedStop},
                                                      {&seen.pump, EventKind::lh2PumpStop},
                                                      {&seen.hpCompressor, EventKind::hpCompressorStop},
                                                      {&seen.mpCompressor, EventKind::mpCompressorStop}};
  for (const auto& [flow, kind] : flows) {
    // Flows have no number of their own, hence the 0 below. Turning the pair off afterwards keeps
    // a flow from being closed twice.
    if (!flow->on) continue;
    EventRecord event = closeWith(kind, 0, flow->mass);
    event.from = flow->from;
    event.to = flow->to;
    event.changes = flow->changes;
    addEvent(results, event);
    flow->on = false;
  }
}

// The vehicles of an arrival list that left without a fill or still waited when the run ended.
void addVehiclesThatLeft(DayResults& results, const Station& station) {
  const StationParameters& p = station.parameters;
  for (const ArrivingVehicle& arriving : station.arrivals.vehicles) {
    // Those of the days the run ended, as a day's row counts them.
    if (arriving.fate == VehicleFate::connected || arriving.day >= static_cast<int>(results.days.size()))
      continue;
    // The plan is asked by the hour of the run and not of the day: a vehicle of the second day
    // (day 1) at hour 6 is looked up at 1 * 24 + 6 = 30.
    const double ambient =
        ambientOfHour(station.plan, p.ambientTemperature, arriving.day * kHoursPerDay + arriving.hour);
    // A temporary tank holding just the fields that the SOC and needed-mass helpers read. Its
    // volume follows from the capacity: 5 kg at a full density of 40 is 0.125.
    VehicleTank v;
    v.fullDensity = arriving.fullDensity;
    v.volume = arriving.capacity / arriving.fullDensity;
    v.initialMass = arriving.initialMass;
    FillRecord vehicle;
    vehicle.day = arriving.day + 1;
    vehicle.hour = arriving.hour;
    vehicle.position = arriving.position;
    vehicle.arrivalTime = arriving.time;
    const bool left = arriving.fate == VehicleFate::balked || arriving.fate == VehicleFate::leftQueue;
    // A vehicle that balked or left the queue waited until it went; one still in the queue has
    // waited until the clock at the run's end.
    vehicle.wait = (left ? arriving.leftAt : station.state.clock) - arriving.time;
    vehicle.neededMass = neededMassOf(v, arriving.targetSoc);
    // No gas was taken, so the initial pressure also serves as the final and the peak one, and the
    // ambient temperature as both gas temperatures. The record gets no fill number, by which the
    // summaries tell it from a fill.
    vehicle.initialPressure = pressureAt(tables(station), v.initialMass / v.volume, ambient);
    vehicle.finalPressure = vehicle.initialPressure;
    vehicle.initialSoc = socOfMass(v, v.initialMass);
    vehicle.finalSoc = vehicle.initialSoc;
    vehicle.peakGasTemperature = ambient;
    vehicle.lowestGasTemperature = ambient;
    vehicle.peakPressure = vehicle.initialPressure;
    vehicle.endReason = arriving.fate == VehicleFate::balked      ? FillEndReason::balked
                        : arriving.fate == VehicleFate::leftQueue ? FillEndReason::leftQueue
                                                                  : FillEndReason::notConnected;
    results.fills.push_back(vehicle);
  }
}

// The scheduled vehicles of the day that were never connected; they take their places among the fills
// when the run's fills are put in order.
void addVehiclesNeverConnected(DayResults& results, const Station& station) {
  const StationParameters& p = station.parameters;
  for (int h = 0; h < kHoursPerDay; ++h) {
    const double ambient = ambientOfHour(station.plan, p.ambientTemperature, station.state.dayStartHour + h);
    // `connected` holds the highest position connected in the hour and positions start at 1. With
    // 5 vehicles scheduled and 3 connected, positions 4 and 5 are added; with all connected the
    // loop does not run. The station must still hold this day's schedule.
    for (int j = results.connected[h] + 1; j <= station.demand.vehiclesPerHour[h]; ++j) {
      const double arrivalMass = station.demand.initialMass[h][j];
      FillRecord vehicle;
      vehicle.day = station.state.day + 1;
      vehicle.hour = h;
      vehicle.position = j;
      vehicle.neededMass = neededMassFrom(station, arrivalMass);
      // Scheduled vehicles share one tank size here, so the first dispenser's vehicle supplies the
      // volume and the full density.
      vehicle.initialPressure =
          pressureAt(tables(station), arrivalMass / station.vehicles[0].volume, ambient);
      vehicle.finalPressure = vehicle.initialPressure;
      vehicle.initialSoc = socOfMass(station.vehicles[0], arrivalMass);
      vehicle.finalSoc = vehicle.initialSoc;
      vehicle.peakGasTemperature = ambient;
      vehicle.lowestGasTemperature = ambient;
      vehicle.peakPressure = vehicle.initialPressure;
      vehicle.endReason = FillEndReason::notConnected;
      results.fills.push_back(vehicle);
    }
  }
}

// Orders by day, then hour, then position; records equal in all three keep the order in which they
// were added. Sorting moves records, so the indexes in `openFill` must all be closed before this.
void sortFills(DayResults& results) {
  std::stable_sort(results.fills.begin(), results.fills.end(), [](const FillRecord& a, const FillRecord& b) {
    if (a.day != b.day) return a.day < b.day;
    return a.hour != b.hour ? a.hour < b.hour : a.position < b.position;
  });
}

// The vehicles and demand of the day's schedule (or of the vehicles that arrived in the day), in the
// day's row and by hour in the summary.
void countScheduledVehicles(DayResults& results, const Station& station, DayRecord& day) {
  const StationParameters& p = station.parameters;
  // The schedule describes one of `n` dispensers working in step, so vehicles and masses are
  // multiplied: 3 vehicles in an hour at 2 dispensers count as 6.
  const int n = station.dispensersInStep;
  for (int h = 0; h < kHoursPerDay; ++h) {
    HourSummary& hour = results.summary.hours[h];
    const int vehicles = n * station.demand.vehiclesPerHour[h];
    double demand = 0.0;
    for (int j = 1; j <= station.demand.vehiclesPerHour[h]; ++j) {
      // Demand is counted up to the full tank capacity, whereas a record's needed mass goes only
      // to the target SOC. With a capacity of 5, an initial mass of 1 and 2 dispensers this adds
      // 8.
      const double fill = n * (p.vehicleTankCapacity - station.demand.initialMass[h][j]);
      hour.demand += fill;
      demand += fill;
    }
    hour.vehicles += vehicles;
    day.vehiclesScheduled += vehicles;
    day.demand += demand;
  }
  // The arrivals are in time order, so those of a day are together.
  const std::vector<ArrivingVehicle>& arrivals = station.arrivals.vehicles;
  const int today = station.state.day;
  // A binary search for the first vehicle of today; it relies on the list being ordered by day. If
  // nobody arrived today the loop below ends at once.
  auto first = std::partition_point(arrivals.begin(), arrivals.end(),
                                    [today](const ArrivingVehicle& v) { return v.day < today; });
  for (; first != arrivals.end() && first->day == today; ++first) {
    // An arriving vehicle stands for itself alone, so nothing is multiplied by the dispensers, and
    // its own capacity is used.
    const double fill = first->capacity - first->initialMass;
    results.summary.hours[first->hour].vehicles += 1;
    results.summary.hours[first->hour].demand += fill;
    day.vehiclesScheduled += 1;
    day.demand += fill;
  }
}

// These are totals since the run began. A day's figures are the difference between the snapshot
// recordDayStart keeps and the one recordDayEnd takes.
SupplyCounts supplyCounts(const Station& station) {
  SupplyCounts counts;
  counts.gh2Delivered = station.gh2Delivery.deliveredTotal;
  counts.lh2Delivered = station.lh2Delivery.deliveredTotal;
  counts.pipelineSupplied = station.pipeline.suppliedTotal;
  counts.produced = station.production.producedTotal;
  counts.swappedIn = station.trailerSwap.swappedTotal;
  counts.swappedOut = station.trailerSwap.removedTotal;
  counts.dispensed = station.state.dispensedTotal;
  counts.gh2Deliveries = station.gh2Delivery.count;
  counts.lh2Deliveries = station.lh2Delivery.count;
  counts.swapsStarted = station.trailerSwap.swapNumber - 1;
  return counts;
}

// Gas leaving in an exchanged trailer counts against the supply: 300 delivered, 400 swapped in and
// 50 swapped out make 650. The mass dispensed is not part of it; the balance subtracts that
// separately.
double suppliedBetween(const SupplyCounts& start, const SupplyCounts& end) {
  return (end.gh2Delivered - start.gh2Delivered) + (end.lh2Delivered - start.lh2Delivered) +
         (end.pipelineSupplied - start.pipelineSupplied) + (end.produced - start.produced) +
         (end.swappedIn - start.swappedIn) - (end.swappedOut - start.swappedOut);
}

// Room for at least `more` records after those there are, growing by half at least so that a long run
// copies its records a few times only; between steps.
template <typename Record>
void makeRoom(std::vector<Record>& records, std::size_t more) {
  // With 100 records in a capacity of 100, a request for 20 more reserves max(120, 150) = 150.
  // When the capacity already suffices nothing moves.
  const std::size_t needed = records.size() + more;
  if (needed > records.capacity())
    records.reserve(std::max(needed, records.capacity() + records.capacity() / 2));
}

// A fill's vehicle counted in the tally of its hour or its day (an HourSummary or a DayRecord), for
// every dispenser.
template <typename Tally>
void countVehicle(Tally& tally, const FillRecord& fill, int dispensers) {
  // The target is tested before the mass, so a vehicle that reached its target on almost no gas
  // still counts as served and not as without gas. Each vehicle falls into exactly one of the
  // three groups.
  tally.needed += dispensers * fill.neededMass;
  tally.dispensed += dispensers * fill.mass;
  if (fill.reachedTarget)
    tally.servedToTarget += dispensers;
  else if (fill.mass < kNoGasMass)
    tally.withoutGas += dispensers;
  else
    tally.belowTarget += dispensers;
}

// The value at `share` (0 to 1) of sorted values, interpolated linearly between the two nearest.
double percentile(const std::vector<double>& sorted, double share) {
  // Of 10, 20, 30, 40 a share of 0.95 gives place 2.85, between 30 and 40, and so 38.5. The values
  // must be sorted and not empty: the size less one would wrap around for an empty vector, so the
  // callers check first.
  const double place = share * static_cast<double>(sorted.size() - 1);
  const std::size_t below = static_cast<std::size_t>(place);
  // A share of 1 or a single value has no upper neighbour to interpolate with.
  if (below + 1 >= sorted.size()) return sorted.back();
  return sorted[below] + (place - static_cast<double>(below)) * (sorted[below + 1] - sorted[below]);
}

// The order of the assignments matters: storageFall reads the trend and the start from the
// summary, and the tolerance must be known before it is compared with and passed on to the
// thresholds.
void summarizeSteadyState(DayResults& results, const Station& station) {
  DaySummary& summary = results.summary;
  summary.days = static_cast<int>(results.days.size());
  summary.storageCapacity = storageCapacity(station);
  // The parameter is a percentage of the capacity: 1 % of 800 kg allows 8 kg.
  summary.storageTolerance = station.parameters.startTolerance / 100.0 * summary.storageCapacity;
  summary.storageTrend = storageTrend(results.days);
  if (!results.days.empty())
    summary.lastDayStorageChange = results.days.back().storageEnd - results.days.back().storageStart;
  summary.start = station.start;
  // Only a fall beyond the tolerance fails this test; a storage that rises gives a negative fall
  // and passes.
  summary.lastDayHeld = storageFall(summary) <= summary.storageTolerance;
  summary.thresholds = verdictThresholds(station.parameters, summary.storageTolerance);
}

void screenFills(DayResults& results, const Station& station) {
  DaySummary& summary = results.summary;
  const StationParameters& p = station.parameters;
  summary.tankClass.clear();
  summary.pressureLimit = 0.0;
  // Code 0 means that the density matches no tank class; the class word then stays empty and the
  // limit 0.
  if (const int code = tankClassCodeOfDensity(p.fullTankDensity); code != 0) {
    summary.tankClass = wordOfCode(kParameterTable[kTankClassPosition], code);
    summary.pressureLimit = tankPressureLimit(p.fullTankDensity);
  }
  for (FillRecord& fill : results.fills) {
    // Records without a fill number are vehicles that were never filled; their ambient values must
    // not be screened. As the fills are sorted beforehand, the lists below follow day, hour and
    // position.
    if (fill.fill == 0) continue;
    fill.overTemperature = fill.peakGasTemperature > kGasTemperatureLimit;
    // Each vehicle against its own tank class's limit (with arrivals, classes may differ).
    fill.overPressure = fill.pressureLimit > 0.0 && fill.peakPressure > fill.pressureLimit;
    if (fill.overTemperature) summary.overTemperatureFills.push_back(fill.fill);
    if (fill.overPressure) summary.overPressureFills.push_back(fill.fill);
    if (!fill.reachedTarget) summary.belowTargetFills.push_back(fill.fill);
  }
}

void summarizeVehicles(DayResults& results, const Station& station) {
  DaySummary& summary = results.summary;
  const StationParameters& p = station.parameters;
  // Each record stands for the dispensers working in step: one with arrivals.
  const int n = station.dispensersInStep;
  summary.dispensers = p.dispenserCount;
  summary.targetSoc = p.targetSoc;
  std::vector<double> durations;
  // The 95th percentile uses these alone, while the minimum, median and maximum use every fill, so
  // fills without gas shift the latter but not the former.
  std::vector<double> withGas;  // the durations of the fills that got gas
  durations.reserve(results.fills.size());
  summary.lowestGasTemperature = std::numeric_limits<double>::infinity();
  // NaN marks a day without a fill. It stays so unless the loop below finds one.
  for (DayRecord& day : results.days) day.peakGasTemperature = std::numeric_limits<double>::quiet_NaN();
  for (const FillRecord& fill : results.fills) {
    if (fill.hour < 0 || fill.hour >= kHoursPerDay) continue;
    // Counted before vehicles without a fill are skipped, so those never served still add to the
    // needed mass and to the vehicles without gas.
    countVehicle(summary.hours[fill.hour], fill, n);
    DayRecord* day = fill.day >= 1 && fill.day <= static_cast<int>(results.days.size())
                         ? &results.days[static_cast<std::size_t>(fill.day - 1)]
                         : nullptr;
    if (day != nullptr) countVehicle(*day, fill, n);
    if (fill.fill == 0) continue;
    // The negated comparison is true while the day's peak is NaN, so the first fill replaces it; a
    // plain `<` would be false and leave NaN for good.
    if (day != nullptr && !(day->peakGasTemperature >= fill.peakGasTemperature))
      day->peakGasTemperature = fill.peakGasTemperature;
    ++summary.fills;
    durations.push_back(fill.endTime - fill.startTime);
    if (fill.mass >= kNoGasMass) withGas.push_back(fill.endTime - fill.startTime);
    summary.peakGasTemperature = std::max(summary.peakGasTemperature, fill.peakGasTemperature);
    summary.lowestGasTemperature = std::min(summary.lowestGasTemperature, fill.lowestGasTemperature);
    // Divided by each fill's own limit, so that vehicles of different classes can be compared: a
    // peak exactly at the limit gives 100 times kPressureLimitShare.
    if (fill.pressureLimit > 0.0)
      summary.peakPressureOfClass = std::max(
          summary.peakPressureOfClass, 100.0 * kPressureLimitShare * fill.peakPressure / fill.pressureLimit);
    summary.peakVehiclePressure = std::max(summary.peakVehiclePressure, fill.peakPressure);
  }
  // The run's totals are built from the hours. Their demand and scheduled vehicles come from
  // countScheduledVehicles, so the last day's end must have been recorded before this runs.
  for (const HourSummary& hour : summary.hours) {
    summary.demand += hour.demand;
    summary.needed += hour.needed;
    summary.dispensed += hour.dispensed;
    summary.vehiclesScheduled += hour.vehicles;
    summary.servedToTarget += hour.servedToTarget;
    summary.belowTarget += hour.belowTarget;
    summary.withoutGas += hour.withoutGas;
  }
  // A run in which nothing was needed counts as fully served, which also avoids dividing by zero;
  // the days follow the same rule.
  summary.servedPercent = summary.needed > 0.0 ? summary.dispensed / summary.needed * 100.0 : 100.0;
  for (DayRecord& day : results.days)
    day.servedPercent = day.needed > 0.0 ? day.dispensed / day.needed * 100.0 : 100.0;
  if (durations.empty()) {
    // Without any fill the minimum is still infinity, so it is set back to 0; the duration figures
    // keep their defaults.
    summary.lowestGasTemperature = 0.0;
    return;
  }
  std::sort(withGas.begin(), withGas.end());
  if (!withGas.empty()) summary.fillDurationP95 = percentile(withGas, 0.95);
  std::sort(durations.begin(), durations.end());
  const std::size_t middle = durations.size() / 2;
  summary.fillDurationMin = durations.front();
  summary.fillDurationMax = durations.back();
  // An odd count has one middle value. With 4 durations `middle` is 2 and the median is the mean
  // of elements 1 and 2.
  summary.fillDurationMedian =
      durations.size() % 2 == 1 ? durations[middle] : 0.5 * (durations[middle - 1] + durations[middle]);
}

void summarizeSupply(DayResults& results, const Station& station) {
  DaySummary& summary = results.summary;
  const StationParameters& p = station.parameters;
  summary.supplyMode = p.supplyMode;
  summary.supply = wordOfCode(kParameterTable[kSupplyPosition], static_cast<int>(p.supplyMode));
  summary.gh2Delivered = station.gh2Delivery.deliveredTotal;
  summary.lh2Delivered = station.lh2Delivery.deliveredTotal;
  // Found from the LH2 balance and not from the pump's entries: 1000 at the start, 500 delivered
  // and 1200 left means 300 pumped.
  summary.lh2Pumped = results.lh2Start + station.lh2Delivery.deliveredTotal - station.lh2Storage.mass;
  summary.pipelineSupplied = station.pipeline.suppliedTotal;
  summary.produced = station.production.producedTotal;
  summary.swappedIn = station.trailerSwap.swappedTotal;
  summary.swappedOut = station.trailerSwap.removedTotal;
  summary.gh2Deliveries = station.gh2Delivery.count;
  summary.gh2DeliveryLimit = p.gh2MaxDeliveries;
  summary.swapsStarted = station.trailerSwap.swapNumber - 1;
  summary.swapLimit = station.trailerSwap.maximumSwaps;
  // The limit applies to a day, so the run reports it as reached if at least one day's row does.
  summary.gh2DeliveryLimitReached =
      std::any_of(results.days.begin(), results.days.end(),
                  [](const DayRecord& day) { return day.gh2DeliveryLimitReached; });
  summary.swapLimitReached = std::any_of(results.days.begin(), results.days.end(),
                                         [](const DayRecord& day) { return day.swapLimitReached; });
  summary.booster = station.form.booster;
  summary.storageEnd = storedMass(station);
  const double supplied = summary.gh2Delivered + summary.lh2Delivered + summary.pipelineSupplied +
                          summary.produced + summary.swappedIn - summary.swappedOut;
  // Signed, unlike the step error: positive when the storage holds less than the flows explain.
  // Starting with 500, supplying 300, dispensing 200 and ending with 599.9 leaves 0.1.
  summary.balanceError = summary.storageStart + supplied - station.state.dispensedTotal - summary.storageEnd;
}

// The waits, the vehicles that left, the dispensers' busy shares and the busiest hour of a run with
// arrivals.
void summarizeQueue(DayResults& results, const Station& station) {
  QueueSummary& queue = results.summary.queue;
  queue.present = station.arrivals.active;
  if (!queue.present) return;
  std::vector<double> waits;
  std::vector<double> busy(station.dispensers.size(), 0.0);
  std::array<int, kHoursPerDay> fills{};
  std::array<double, kHoursPerDay> mass{};
  // The days the run went through: their time is what the dispensers' shares are of.
  const int days = std::max(static_cast<int>(results.days.size()), 1);
  const int runHours = days * kHoursPerDay;
  const double runTime = days * kSecondsPerDay;
  for (const FillRecord& fill : results.fills) {
    // These three reasons belong to vehicles without a fill, so they are counted before such
    // records are skipped.
    queue.balked += fill.endReason == FillEndReason::balked ? 1 : 0;
    queue.leftQueue += fill.endReason == FillEndReason::leftQueue ? 1 : 0;
    queue.stillWaiting += fill.endReason == FillEndReason::notConnected ? 1 : 0;
    if (fill.fill == 0) continue;
    // Only vehicles that were connected enter the wait statistics; those that left or still waited
    // show up in the counts above instead.
    waits.push_back(fill.wait);
    if (fill.dispenser >= 1 && fill.dispenser <= static_cast<int>(busy.size()))
      busy[fill.dispenser - 1] += std::min(fill.endTime, runTime) - std::min(fill.startTime, runTime);
    if (fill.mass < kNoGasMass) continue;
    // The hour of the day of the fill's end; the run's last step may end just past its last hour.
    const int runHour = std::clamp(static_cast<int>(fill.endTime / kSecondsPerHour), 0, runHours - 1);
    fills[runHour % kHoursPerDay] += 1;
    mass[runHour % kHoursPerDay] += fill.mass;
  }
  for (const double seconds : busy) queue.dispenserUtilisation.push_back(seconds / runTime * 100.0);
  for (int h = 0; h < kHoursPerDay; ++h) {
    const int best = queue.busiestHour;
    // The hour with the most fills wins; equal counts are decided by the mass, and a tie in both
    // leaves the hour found before.
    if (fills[h] > fills[best] || (fills[h] == fills[best] && mass[h] > mass[best])) queue.busiestHour = h;
  }
  queue.busiestHourFills = fills[queue.busiestHour];
  queue.busiestHourMass = mass[queue.busiestHour];
  // With no fills there is nothing to average or rank, and percentile must not be given an empty
  // vector.
  if (waits.empty()) return;
  std::sort(waits.begin(), waits.end());
  double total = 0.0;
  for (const double wait : waits) total += wait;
  queue.waitMean = total / static_cast<double>(waits.size());
  queue.waitP50 = percentile(waits, 0.5);
  queue.waitP95 = percentile(waits, 0.95);
  queue.waitMax = waits.back();
}

}  // namespace

void beginDayResults(DayResults& results, const Station& station) {
  // Drops all of an earlier run, including the open day, so that the recordDayStart call at the
  // end is not taken for a repeated one.
  results = DayResults{};
  results.summary.storageStart = storedMass(station);
  results.lh2Start = station.lh2Storage.mass;
  // The reference for the balance check of the first step; every later step replaces it.
  results.storage = results.summary.storageStart;
  for (const BankClass& c : station.classes) {
    ClassLowestPressure& lowest = results.summary.lowestPressure[c.code - 1];
    lowest.present = c.count > 0;
    // Any real pressure is lower, so the first bank observed takes over. `present` tells a class
    // without banks from one with a lowest pressure.
    lowest.pressure = std::numeric_limits<double>::infinity();
  }
  results.openFill.assign(station.dispensers.size(), kNoOpenFill);
  // A steady clock, so that a change of the system's time during the run does not distort the wall
  // time.
  results.start = std::chrono::steady_clock::now();
  recordDayStart(results, station);
}

void recordDayStart(DayResults& results, const Station& station) {
  // A day is opened once. beginDayResults already opens the first, so the observer's dayStarted
  // for that same day changes nothing, and the day's starting snapshot is not overwritten.
  if (results.openDay == station.state.day) return;
  results.openDay = station.state.day;
  results.dayStart = supplyCounts(station);
  results.dayStorageStart = storedMass(station);
  results.dayLowest.fill(std::numeric_limits<double>::infinity());
  results.connected = {};
  if (station.arrivals.active) {
    // Each vehicle of the run's arrivals is one record, connected or not: room for all at its start.
    if (results.fills.empty()) {
      makeRoom(results.fills, station.arrivals.vehicles.size());
      results.fillRoom = station.arrivals.vehicles.size();
    }
  } else {
    int scheduled = 0;
    for (int vehicles : station.demand.vehiclesPerHour) scheduled += vehicles;
    // Every fill takes the next vehicle of its hour, so the day's fills are at most its scheduled
    // vehicles; one more per hour leaves room for a fill that an hour's end did not cut.
    const std::size_t fills = static_cast<std::size_t>(scheduled + kHoursPerDay + 1);
    makeRoom(results.fills, fills);
    // recordFillingVehicle stops at this count. It includes the records of earlier days, since all
    // days share one vector: with 200 scheduled vehicles the day adds room for 225.
    results.fillRoom = results.fills.size() + fills;
  }
  makeRoom(results.events, kEventCapacity);
  results.eventRoom = results.events.size() + kEventCapacity;
}

void recordDayEnd(DayResults& results, const Station& station) {
  // The last day can be ended twice, by dayEnded and again by finishDayResults. Once its row
  // exists, one row for day 0 gives 1 > 0 and the second call returns; a day that was never opened
  // is skipped too.
  if (results.openDay != station.state.day || static_cast<int>(results.days.size()) > station.state.day)
    return;
  const StationParameters& p = station.parameters;
  const SupplyCounts end = supplyCounts(station);
  DayRecord day;
  day.day = station.state.day + 1;
  // Fills in the day's row and also adds to the summary's hours, so running it twice for a day
  // would double the demand.
  countScheduledVehicles(results, station, day);
  day.deliveries = (end.gh2Deliveries - results.dayStart.gh2Deliveries) +
                   (end.lh2Deliveries - results.dayStart.lh2Deliveries);
  // Swaps are counted by their start, so one that runs past midnight belongs to the day it began.
  day.swaps = end.swapsStarted - results.dayStart.swapsStarted;
  day.gh2DeliveryLimitReached = p.supplyMode == SupplyMode::gh2Delivery &&
                                end.gh2Deliveries - results.dayStart.gh2Deliveries >= p.gh2MaxDeliveries;
  day.swapLimitReached =
      p.supplyMode == SupplyMode::trailerSwap && day.swaps >= station.trailerSwap.maximumSwaps;
  day.supplied = suppliedBetween(results.dayStart, end);
  day.storageStart = results.dayStorageStart;
  day.storageEnd = storedMass(station);
  for (int c = 0; c < 3; ++c)
    day.lowestPressure[c] =
        std::isfinite(results.dayLowest[c]) ? results.dayLowest[c] : std::numeric_limits<double>::quiet_NaN();
  day.dispensedInSteps = end.dispensed - results.dayStart.dispensed;
  // The mass taken from the running total is used here, not the sum over the day's fills, because
  // a fill can cross midnight or belong to the day its vehicle arrived.
  day.balanceError = day.storageStart + day.supplied - day.dispensedInSteps - day.storageEnd;
  results.days.push_back(day);
  addVehiclesNeverConnected(results, station);
}

void recordFillingVehicle(DayResults& results, const Station& station) {
  const StationState& s = station.state;
  for (const LedgerEvent& event : station.ledger.events) {
    // Without room no record is made and the dispenser's slot stays as it was, so that the vector
    // does not grow during a step.
    if (event.kind != EventKind::fillStart || results.fills.size() >= results.fillRoom) continue;
    const int d = event.dispenser - 1;
    if (d < 0 || d >= static_cast<int>(results.openFill.size())) continue;
    const VehicleTank& v = station.vehicles[d];
    FillRecord fill;
    fill.fill = event.number;
    fill.day = s.day + 1;
    fill.hour = event.hour;
    fill.position = event.position;
    fill.dispenser = event.dispenser;
    // The clock already stands at the end of the step, while the fill began with it: at 120 s with
    // a step of 10 s it started at 110 s.
    fill.startTime = s.clock - s.timeStep;
    // Vehicle numbers start at 1, and 0 means that the fill comes from the schedule. Those fills
    // keep the current day and get no arrival time or wait.
    if (event.vehicle > 0) {
      // A vehicle of the arrivals belongs to the day it arrived in, though it may be connected after
      // midnight.
      const ArrivingVehicle& arriving = station.arrivals.vehicles[event.vehicle - 1];
      fill.day = arriving.day + 1;
      fill.arrivalTime = arriving.time;
      fill.wait = fill.startTime - fill.arrivalTime;
    }
    fill.neededMass = neededMassOf(v, station.dispensers[d].targetSoc);
    fill.initialPressure = v.initialPressure;
    fill.initialSoc = socOfMass(v, v.initialMass);
    fill.pressureLimit = tankPressureLimit(v.fullDensity);
    // The extremes start at the opposite infinities, so that the first observed step sets them;
    // the loop below does this in the same call unless the dispenser is idle.
    fill.peakGasTemperature = -std::numeric_limits<double>::infinity();
    fill.lowestGasTemperature = std::numeric_limits<double>::infinity();
    fill.peakPressure = -std::numeric_limits<double>::infinity();
    // An index and not a pointer, so it stays valid when a later day's makeRoom moves the records.
    // It must be taken before push_back, while the size is still the new record's place.
    results.openFill[d] = results.fills.size();
    results.fills.push_back(fill);
    if (event.hour >= 0 && event.hour < kHoursPerDay)
      results.connected[event.hour] = std::max(results.connected[event.hour], event.position);
  }
  for (std::size_t d = 0; d < results.openFill.size(); ++d) {
    // A fill ended before this step's flow shows the vehicle as the step before left it.
    if (results.openFill[d] == kNoOpenFill || station.dispensers[d].fillState == FillState::idle) continue;
    const VehicleTank& v = station.vehicles[d];
    FillRecord& fill = results.fills[results.openFill[d]];
    // Taken afresh from the tank in each step instead of being summed, so no rounding builds up
    // and the last observed step leaves the final value.
    fill.mass = v.mass - v.initialMass;
    fill.finalPressure = v.pressure;
    fill.finalSoc = v.stateOfCharge;
    fill.peakGasTemperature = std::max(fill.peakGasTemperature, v.temperature);
    fill.lowestGasTemperature = std::min(fill.lowestGasTemperature, v.temperature);
    fill.peakPressure = std::max(fill.peakPressure, v.pressure);
  }
}

void recordStepEnd(DayResults& results, const Station& station) {
  const StationState& s = station.state;
  for (const LedgerEvent& event : station.ledger.events) {
    const int d = event.dispenser - 1;
    // A fill that has no open record, for instance because there was no room for it, is passed
    // over here.
    if (event.kind != EventKind::fillEnd || d < 0 || d >= static_cast<int>(results.openFill.size()) ||
        results.openFill[d] == kNoOpenFill)
      continue;
    FillRecord& fill = results.fills[results.openFill[d]];
    fill.endReason = event.reason;
    fill.reachedTarget = event.reason == FillEndReason::targetSoc;
    // A reason decided before the step's flow ends the fill at the step's beginning: with the
    // clock at 120 s and a step of 10 s that is 110 s, otherwise 120 s.
    fill.endTime = endsBeforeTheStepsFlow(event.reason) ? s.clock - s.timeStep : s.clock;
    // Frees the slot for the dispenser's next fill; recordFillingVehicle then leaves the finished
    // record alone.
    results.openFill[d] = kNoOpenFill;
  }
  // The longest queue is sampled at the ends of steps.
  if (station.arrivals.active)
    results.summary.queue.mostWaiting =
        std::max(results.summary.queue.mostWaiting, queueLength(station.arrivals));
  observeSupply(results, station);
  observeFlows(results, station);
  observeBankPressures(results, station);
  checkStepBalance(results, station);
}

void finishDayResults(DayResults& results, const Station& station) {
  // The order is binding. The last day's row comes first, since later parts read the rows and
  // their number; open fills are closed while their indexes still hold; vehicles that left are
  // added before the sort; and screening and summaries then read the complete, ordered records.
  recordDayEnd(results, station);
  closeAtDayEnd(results, station);
  if (station.arrivals.active) addVehiclesThatLeft(results, station);
  sortFills(results);
  screenFills(results, station);
  summarizeVehicles(results, station);
  summarizeQueue(results, station);
  summarizeSupply(results, station);
  summarizeSteadyState(results, station);
  const std::chrono::duration<double> wallTime = std::chrono::steady_clock::now() - results.start;
  results.summary.wallTime = wallTime.count();
}

// Positive when the storage loses mass: a trend of -3 a day is a fall of 3. After a periodic start
// the figure stored with that start is used, and the trend is not consulted.
double storageFall(const DaySummary& s) {
  if (s.start.periodic) return s.start.storageFall;
  return -s.storageTrend;
}

double storageTrend(const std::vector<DayRecord>& days) {
  // A run that ended before its first day was recorded has no trend.
  if (days.empty()) return 0.0;
  // A first day that starts full falls to where the station settles: no trend of the days after it.
  if (days.size() <= 2) return days.back().storageEnd - days.back().storageStart;
  // The storage at midnights 1..N: every day's end.
  const double n = static_cast<double>(days.size());
  // Least-squares slope of the storage over the day number, in mass per day. Day ends of 500, 490
  // and 480 give sums 6, 1470, 2920 and 14, so (3 * 2920 - 6 * 1470) / (3 * 14 - 36) = -60 / 6 =
  // -10.
  double sumX = 0.0, sumY = 0.0, sumXY = 0.0, sumXX = 0.0;
  for (std::size_t i = 0; i < days.size(); ++i) {
    const double x = static_cast<double>(i + 1);
    sumX += x;
    sumY += days[i].storageEnd;
    sumXY += x * days[i].storageEnd;
    sumXX += x * x;
  }
  // The divisor cannot be zero, because at least three different day numbers are summed here.
  return (n * sumXY - sumX * sumY) / (n * sumXX - sumX * sumX);
}

void ResultsObserver::runStarted(const Station& station) {
  beginDayResults(results_, station);
  if (withEnergy_) energy_.runStarted(station);
}
// The energy observer has no part in this call or in vehicleObserved: it overrides only the start
// and end of the run and the ends of steps and days.
void ResultsObserver::dayStarted(const Station& station) {
  recordDayStart(results_, station);
}
void ResultsObserver::vehicleObserved(const Station& station) {
  recordFillingVehicle(results_, station);
}
void ResultsObserver::stepEnded(const Station& station) {
  recordStepEnd(results_, station);
  if (withEnergy_) energy_.stepEnded(station);
}
// Called while the station still holds the day's schedule, which both the day's row and the
// chiller's standby hours are read from.
void ResultsObserver::dayEnded(const Station& station) {
  recordDayEnd(results_, station);
  if (withEnergy_) energy_.dayEnded(station);
}
void ResultsObserver::runEnded(const Station& station) {
  finishDayResults(results_, station);
  if (withEnergy_) energy_.runEnded(station);
}

// The switch has no default, so a compiler that warns about unhandled enumerators points out a new
// reason without a word. The return after it serves values outside the enumeration.
const char* fillEndWord(FillEndReason reason) {
  switch (reason) {
    case FillEndReason::none:
      return "none";
    case FillEndReason::targetSoc:
      return "target-soc";
    case FillEndReason::stalled:
      return "stalled";
    case FillEndReason::lowFlow:
      return "low-flow";
    case FillEndReason::hourEnd:
      return "hour-end";
    case FillEndReason::dayEnd:
      return "day-end";
    case FillEndReason::notConnected:
      return "not-connected";
    case FillEndReason::balked:
      return "balked";
    case FillEndReason::leftQueue:
      return "left-queue";
    case FillEndReason::outsideProtocol:
      return "outside-protocol";
    case FillEndReason::endPressure:
      return "end-pressure";
    case FillEndReason::temperatureLimit:
      return "temperature-limit";
    case FillEndReason::pressureLimit:
      return "pressure-limit";
  }
  return "none";
}

const char* eventKindWord(EventKind kind) {
  switch (kind) {
    case EventKind::gh2DeliveryStart:
      return "gh2-delivery-start";
    case EventKind::gh2DeliveryEnd:
      return "gh2-delivery-end";
    case EventKind::lh2DeliveryStart:
      return "lh2-delivery-start";
    case EventKind::lh2DeliveryEnd:
      return "lh2-delivery-end";
    case EventKind::swapStart:
      return "swap-start";
    case EventKind::swapComplete:
      return "swap-complete";
    case EventKind::pipelineFeedStart:
      return "pipeline-feed-start";
    case EventKind::pipelineFeedStop:
      return "pipeline-feed-stop";
    case EventKind::productionFeedStart:
      return "production-feed-start";
    case EventKind::productionFeedStop:
      return "production-feed-stop";
    case EventKind::lh2PumpStart:
      return "lh2-pump-start";
    case EventKind::lh2PumpStop:
      return "lh2-pump-stop";
    case EventKind::hpCompressorStart:
      return "hp-compressor-start";
    case EventKind::hpCompressorStop:
      return "hp-compressor-stop";
    case EventKind::mpCompressorStart:
      return "mp-compressor-start";
    case EventKind::mpCompressorStop:
      return "mp-compressor-stop";
    case EventKind::fillStart:
      return "fill-start";
    case EventKind::fillEnd:
      return "fill-end";
  }
  // Reached only by a value that is none of the kinds above; it gives an empty word, where
  // fillEndWord gives "none".
  return "";
}

}  // namespace h2station

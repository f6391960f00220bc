/*
 * Builds the record of a day by comparing the station after each step with what was seen the step
 * before. beginDayResults takes the starting values and reserves room; during the steps
 * recordFillingVehicle keeps the current fill up to date, and recordStepEnd closes it and derives
 * events from changes in supplies, feeds and compressors. The previous step's view lives in
 * results.equipment, so a skipped step would lose or misdate events. finishDayResults then closes
 * what still runs, adds the vehicles never connected and computes the totals. The station is only
 * read.
 */
#include "day/results.h"

#include <algorithm>
#include <limits>

#include "base/units.h"
#include "day/outputs.h"
#include "parameters/parameter_table.h"
#include "physics/property_lookups.h"
#include "station/station.h"
#include "storage/compressors.h"
#include "storage/trailer_groups.h"
#include "storage/trailer_swap.h"

namespace h2station {
namespace {

// Positions in kParameterTable from which the summary takes its words; they must move with the
// table's order.
constexpr int kTankClassPosition = 9;                             // the tank-class parameter
constexpr int kSupplyPosition = 0;                                // the supply parameter
constexpr int kNamedSwapBanks = 64;                               // banks an event's bit set can name

// Hydrogen held in the LH2 storage and in all banks, numbered from 1. It is taken at the start and
// the end of the day for the mass balance.
double storedMass(const Station& station) {
  double mass = station.lh2Storage.mass;
  for (const BankClass& c : station.classes)
    for (int i = 1; i <= c.count; ++i) mass += c.banks[i].mass;
  return mass;
}

// State of charge is the gas density as a percentage of the full density: 2.5 kg in 0.125 m3 is 20
// kg/m3, which is 50 % when full means 40 kg/m3.
double socOfMass(const Station& station, double mass) {
  const VehicleTank& v = station.vehicle;
  return mass / v.volume / v.fullDensity * 100.0;
}

// A vehicle that arrives above the target mass needs nothing, rather than a negative amount that
// would lower the hour's sum.
double neededMassFrom(const Station& station, double arrivalMass) {
  return std::max(station.demand.targetMass - arrivalMass, 0.0);
}

// Recording never grows the vector, so no allocation happens during the steps. The caller need not
// check for room.
void addEvent(DayResults& results, const EventRecord& event) {
  // The room was reserved at the start of the day; an event beyond it is only counted.
  if (results.events.size() < results.events.capacity())
    results.events.push_back(event);
  else
    ++results.summary.eventsNotRecorded;
}

// Stamps the event with the current clock, which is the end of the step being observed. Callers
// fill in the rest.
EventRecord eventAt(const Station& station, EventKind kind) {
  EventRecord event;
  event.time = station.state.clock;
  event.kind = kind;
  return event;
}

// The pair a flow runs on this step, or off.
FlowingPair feedInto(const Station& station, double flow) {
  FlowingPair now;
  // The feed target holds one bank for each class, and the target class picks which applies. A
  // flow without a valid class counts as off.
  const FeedTarget& feed = station.feedTarget;
  if (flow > 0.0 && isBankClass(feed.targetClass)) {
    now.on = true;
    now.to = {feed.targetClass, feed.targetBank[feed.targetClass]};
  }
  return now;
}

// In the direct phase the pump feeds the vehicle, so the pair names no bank and only the flow
// decides whether it is on. In the other phases it follows the feed target like the pipeline.
FlowingPair pumpFlow(const Station& station) {
  if (station.state.boosterPhase == BoosterPhase::direct) {
    FlowingPair now;
    now.on = station.lh2Pump.flow > 0.0;  // into the vehicle
    return now;
  }
  return feedInto(station, station.lh2Pump.flow);
}

// A compressor counts as running only with units, a positive flow and a source bank, and also a
// target bank unless it fills the vehicle. For a vehicle the target stays at its default, so only
// a new source can count as a change of pair.
FlowingPair compressorFlow(const Station& station, const RefillCompressor& compressor, bool intoVehicle) {
  FlowingPair now;
  if (compressor.units <= 0 || compressor.massFlow <= 0.0 || compressor.sourceBank <= 0) return now;
  if (!intoVehicle && compressor.targetBank <= 0) return now;
  now.on = true;
  now.from = {sourceClassOf(station, compressor), compressor.sourceBank};
  if (!intoVehicle) now.to = {compressor.targetClass, compressor.targetBank};
  return now;
}

// Compares a flow with the step before. A flow starts and stops as it moves gas or not; a change of
// bank or pair while it runs is counted, not written, since the cascade may alternate banks every step.
void followPair(DayResults& results, const Station& station, FlowingPair& before, FlowingPair now,
                double stepMass, EventKind start, EventKind stop, CompressorTally* tally) {
  // The stop event carries the mass and changes gathered up to the step before, because this step
  // no longer belongs to the run.
  if (before.on && !now.on) {
    EventRecord event = eventAt(station, stop);
    event.from = before.from;
    event.to = before.to;
    event.mass = before.mass;
    event.changes = before.changes;
    addEvent(results, event);
  } else if (now.on && !before.on) {
    // A new run starts with no mass and no changes; its first step's mass is added below, after
    // the event is written.
    EventRecord event = eventAt(station, start);
    event.from = now.from;
    event.to = now.to;
    addEvent(results, event);
    if (tally != nullptr) ++tally->starts;
  } else if (now.on) {
    // Either end of the pair may differ, and both at once still count as one change. Sources 1, 2,
    // 1 on successive steps give two changes within one run.
    const bool changed = !(now.from == before.from) || !(now.to == before.to);
    now.changes = before.changes + (changed ? 1 : 0);
    now.mass = before.mass;
    if (changed && tally != nullptr) ++tally->pairChanges;
  }
  now.mass += stepMass;
  // Only steps that end with the flow on add to running time and mass, so the tally covers the
  // same steps as the start and stop events.
  if (now.on && tally != nullptr) {
    tally->runningTime += station.state.timeStep;
    tally->mass += stepMass;
  }
  // This becomes the view for the next step. It must come last, since everything above compares
  // against the old one.
  before = now;
}

// The banks a swap takes away: in place, those it disconnected; with trailer groups, the outgoing one.
void nameSwappedBanks(const Station& station, EventRecord& event) {
  const TrailerSwap& swap = station.trailerSwap;
  event.swapClass = swap.swapClass;
  event.trailerGroup = station.form.trailerGroups ? swap.outgoingGroup : 0;
  // Without a valid swap class there are no banks to look up, so the event keeps its class and
  // group but names none.
  if (!hasSwapClass(station)) return;
  const int count = bankClass(station, swap.swapClass).count;
  for (int b = 1; b <= count; ++b) {
    const bool away = station.form.trailerGroups
                          ? isOutgoingTrailerBank(station, swap.swapClass, b)
                          : b < static_cast<int>(swap.disconnected.size()) && swap.disconnected[b] == 1;
    if (!away) continue;
    ++event.swappedBankCount;
    // Bank b sets bit b - 1, so banks 1 and 3 give 5. Banks above 64 do not fit the set and appear
    // only in the count.
    if (b <= kNamedSwapBanks) event.swappedBanks |= 1ULL << (b - 1);
  }
}

// Finds starts and ends of deliveries and swaps from counters and totals as well as from the
// in-progress flags, so one that starts and finishes within a single step still gets both events.
void observeSupply(DayResults& results, const Station& station) {
  EquipmentView& seen = results.equipment;
  const Gh2Delivery& gas = station.gh2Delivery;
  // The station numbers its gas deliveries, so a higher count marks a new one even if it is
  // already over.
  const bool gh2Started = gas.count > seen.gh2DeliveryCount;
  if (gh2Started) {
    EventRecord event = eventAt(station, EventKind::gh2DeliveryStart);
    event.number = gas.count;
    addEvent(results, event);
  }
  if ((seen.gh2DeliveryInProgress || gh2Started) && !gas.inProgress) {
    EventRecord event = eventAt(station, EventKind::gh2DeliveryEnd);
    event.number = gas.count;
    // The delivered masses are indexed by delivery number; a number outside the list reports zero
    // instead of reading past its end.
    event.mass = gas.count < static_cast<int>(gas.delivered.size()) ? gas.delivered[gas.count] : 0.0;
    addEvent(results, event);
  }
  seen.gh2DeliveryCount = gas.count;
  seen.gh2DeliveryInProgress = gas.inProgress;

  const Lh2Delivery& liquid = station.lh2Delivery;
  // Liquid deliveries have no counter, so a start is seen when the flag rises or the delivered
  // total grows while none was running. The count is kept in the equipment view.
  const bool lh2Started =
      !seen.lh2DeliveryInProgress && (liquid.inProgress || liquid.deliveredTotal > seen.lh2Delivered);
  if (lh2Started) {
    ++seen.lh2Deliveries;
    // The total of the step before is the base, so gas delivered in the starting step counts
    // towards this delivery: from 500 kg to 800 kg at the end is 300 kg.
    seen.lh2DeliveredAtStart = seen.lh2Delivered;
    EventRecord event = eventAt(station, EventKind::lh2DeliveryStart);
    event.number = seen.lh2Deliveries;
    addEvent(results, event);
  }
  if ((seen.lh2DeliveryInProgress || lh2Started) && !liquid.inProgress) {
    EventRecord event = eventAt(station, EventKind::lh2DeliveryEnd);
    event.number = seen.lh2Deliveries;
    event.mass = liquid.deliveredTotal - seen.lh2DeliveredAtStart;
    addEvent(results, event);
  }
  seen.lh2DeliveryInProgress = liquid.inProgress;
  seen.lh2Delivered = liquid.deliveredTotal;

  const TrailerSwap& swap = station.trailerSwap;
  const bool swapStarted = swap.swapNumber > seen.swapNumber;
  if (swapStarted) {
    EventRecord event = eventAt(station, EventKind::swapStart);
    // The station's swap number runs one ahead of the swaps started: when it rises from 1 to 2,
    // the event is swap 1.
    event.number = swap.swapNumber - 1;
    nameSwappedBanks(station, event);
    addEvent(results, event);
  }
  if ((seen.swapping || swapStarted) && !swapInProgress(swap)) {
    EventRecord event = eventAt(station, EventKind::swapComplete);
    event.number = swap.swapNumber - 1;
    nameSwappedBanks(station, event);
    // Both totals are remembered at every step, so these masses are what was booked in the
    // completing step alone.
    event.mass = swap.swappedTotal - seen.swappedTotal;
    event.removedMass = swap.removedTotal - seen.removedTotal;
    addEvent(results, event);
    ++seen.swapsCompleted;
  }
  // The view is renewed only after all comparisons; moving these lines up would hide every start
  // and end.
  seen.swapNumber = swap.swapNumber;
  seen.swapping = swapInProgress(swap);
  seen.swappedTotal = swap.swappedTotal;
  seen.removedTotal = swap.removedTotal;
}

// Follows the five flows in a fixed order. Pipeline, production and compressor flows are rates and
// are multiplied by the time step to give kilograms. Only the compressors pass a tally, as the
// summary keeps running figures for them alone.
void observeFlows(DayResults& results, const Station& station) {
  EquipmentView& seen = results.equipment;
  const double dt = station.state.timeStep;
  const bool booster = station.form.booster;
  followPair(results, station, seen.pipeline, feedInto(station, station.pipeline.flow),
             station.pipeline.flow * dt, EventKind::pipelineFeedStart, EventKind::pipelineFeedStop, nullptr);
  followPair(results, station, seen.production, feedInto(station, station.production.flow),
             station.production.flow * dt, EventKind::productionFeedStart, EventKind::productionFeedStop,
             nullptr);
  // The pump's flow is in kg this step.
  followPair(results, station, seen.pump, pumpFlow(station), station.lh2Pump.flow,
             EventKind::lh2PumpStart, EventKind::lh2PumpStop, nullptr);
  // In the booster form the HP compressor discharges into the vehicle, so it needs no target bank
  // to count as running.
  followPair(results, station, seen.hpCompressor, compressorFlow(station, station.hpCompressor, booster),
             station.hpCompressor.massFlow * dt, EventKind::hpCompressorStart, EventKind::hpCompressorStop,
             &results.summary.hpCompressor);
  followPair(results, station, seen.mpCompressor, compressorFlow(station, station.mpCompressor, false),
             station.mpCompressor.massFlow * dt, EventKind::mpCompressorStart, EventKind::mpCompressorStop,
             &results.summary.mpCompressor);
}

void observeBankPressures(DayResults& results, const Station& station) {
  for (const BankClass& c : station.classes) {
    ClassLowestPressure& lowest = results.summary.lowestPressure[c.code - 1];
    for (int b = 1; b <= c.count; ++b) {
      // A bank away with its trailer is left out, as its pressure says nothing about the station's
      // storage. An equal pressure does not replace the earlier one, so the time is when the
      // lowest value was first reached.
      if (isBankAway(station, c.code, b) || c.banks[b].pressure >= lowest.pressure) continue;
      lowest.pressure = c.banks[b].pressure;
      lowest.bank = b;
      lowest.time = station.state.clock;
    }
  }
}

// What the day left running: a fill, a delivery, a feed or a compressor gets its end at the last clock.
void closeAtDayEnd(DayResults& results, const Station& station) {
  const double clock = station.state.clock;
  if (results.fillOpen) {
    // The open fill is the last record only until the records are sorted, so this must run before
    // the vehicles never connected are added.
    FillRecord& fill = results.fills.back();
    fill.endReason = FillEndReason::dayEnd;
    fill.endTime = clock;
    results.fillOpen = false;
  }
  EquipmentView& seen = results.equipment;
  auto closeWith = [&](EventKind kind, int number, double mass) {
    EventRecord event = eventAt(station, kind);
    event.number = number;
    event.mass = mass;
    // The flag tells an end made by the close of the day from one where the equipment really
    // stopped.
    event.atDayEnd = true;
    return event;
  };
  if (seen.gh2DeliveryInProgress) {
    const Gh2Delivery& gas = station.gh2Delivery;
    addEvent(results,
             closeWith(EventKind::gh2DeliveryEnd, gas.count,
                       gas.count < static_cast<int>(gas.delivered.size()) ? gas.delivered[gas.count] : 0.0));
  }
  if (seen.lh2DeliveryInProgress)
    addEvent(results, closeWith(EventKind::lh2DeliveryEnd, seen.lh2Deliveries,
                                station.lh2Delivery.deliveredTotal - seen.lh2DeliveredAtStart));
  const std::pair<FlowingPair*, EventKind> flows[] = {{&seen.pipeline, EventKind::pipelineFeedStop},
                                                      {&seen.production, EventKind::productionFeedStop},
                                                      {&seen.pump, EventKind::lh2PumpStop},
                                                      {&seen.hpCompressor, EventKind::hpCompressorStop},
                                                      {&seen.mpCompressor, EventKind::mpCompressorStop}};
  for (const auto& [flow, kind] : flows) {
    if (!flow->on) continue;
    // Flows have no running number, so it is 0; mass and changes are those gathered since the
    // start event.
    EventRecord event = closeWith(kind, 0, flow->mass);
    event.from = flow->from;
    event.to = flow->to;
    event.changes = flow->changes;
    addEvent(results, event);
    // Switching the flow off keeps a second pass from writing the same stop again.
    flow->on = false;
  }
}

// The scheduled vehicles that were never connected, in their hours and positions among the fills.
void addVehiclesNeverConnected(DayResults& results, const Station& station) {
  const StationParameters& p = station.parameters;
  for (int h = 0; h < kHoursPerDay; ++h) {
    // connected holds the highest position that got a fill in the hour: with 3 connected of 5
    // scheduled, positions 4 and 5 are added.
    for (int j = results.connected[h] + 1; j <= station.demand.vehiclesPerHour[h]; ++j) {
      const double arrivalMass = station.demand.initialMass[h][j];
      FillRecord vehicle;
      vehicle.hour = h;
      vehicle.position = j;
      // No gas was received, so the whole need goes unmet, and the initial and final values are
      // the same. The fill number is left unset, and later steps use its zero to leave these
      // vehicles out of fill statistics.
      vehicle.neededMass = neededMassFrom(station, arrivalMass);
      vehicle.initialPressure =
          pressureAt(tables(station), arrivalMass / station.vehicle.volume, p.ambientTemperature);
      vehicle.finalPressure = vehicle.initialPressure;
      vehicle.initialSoc = socOfMass(station, arrivalMass);
      vehicle.finalSoc = vehicle.initialSoc;
      vehicle.peakGasTemperature = p.ambientTemperature;
      vehicle.peakPressure = vehicle.initialPressure;
      vehicle.endReason = FillEndReason::notConnected;
      results.fills.push_back(vehicle);
    }
  }
  // Orders by hour, then position, which puts the added vehicles among the fills of their hour.
  // Afterwards the last record need not be the latest fill.
  std::stable_sort(results.fills.begin(), results.fills.end(), [](const FillRecord& a, const FillRecord& b) {
    return a.hour != b.hour ? a.hour < b.hour : a.position < b.position;
  });
}

void screenFills(DayResults& results, const Station& station) {
  DaySummary& summary = results.summary;
  const StationParameters& p = station.parameters;
  summary.tankClass.clear();
  summary.pressureLimit = 0.0;
  // A density that matches no tank class leaves the limit at zero, which switches the pressure
  // check off below. The temperature check still applies.
  if (const int code = tankClassCodeOfDensity(p.fullTankDensity); code != 0) {
    summary.tankClass = wordOfCode(kParameterTable[kTankClassPosition], code);
    summary.pressureLimit = tankPressureLimit(p.fullTankDensity);
  }
  for (FillRecord& fill : results.fills) {
    // Vehicles never connected have no fill number and are not screened.
    if (fill.fill == 0) continue;
    fill.overTemperature = fill.peakGasTemperature > kGasTemperatureLimit;
    fill.overPressure = summary.pressureLimit > 0.0 && fill.peakPressure > summary.pressureLimit;
    if (fill.overTemperature) summary.overTemperatureFills.push_back(fill.fill);
    if (fill.overPressure) summary.overPressureFills.push_back(fill.fill);
    if (!fill.reachedTarget) summary.belowTargetFills.push_back(fill.fill);
  }
}

// Adds up the hours first and the day from them, so the two always agree. One record stands for a
// fill at each dispenser, so masses and vehicle counts are multiplied by the number of dispensers;
// fills and durations are not.
void summarizeVehicles(DayResults& results, const Station& station) {
  DaySummary& summary = results.summary;
  const StationParameters& p = station.parameters;
  const int n = p.dispenserCount;
  summary.dispensers = n;
  summary.targetSoc = p.targetSoc;
  for (int h = 0; h < kHoursPerDay; ++h) {
    summary.hours[h].vehicles = n * station.demand.vehiclesPerHour[h];
    // Demand is counted up to the full tank capacity, while the needed mass of a record is counted
    // up to the target mass, so the two can differ.
    for (int j = 1; j <= station.demand.vehiclesPerHour[h]; ++j)
      summary.hours[h].demand += n * (p.vehicleTankCapacity - station.demand.initialMass[h][j]);
  }
  std::vector<double> durations;
  durations.reserve(results.fills.size());
  for (const FillRecord& fill : results.fills) {
    // A fill outside hours 0 to 23 has no hour to be added to, and is left out of the day's totals
    // too.
    if (fill.hour < 0 || fill.hour >= kHoursPerDay) continue;
    HourSummary& hour = summary.hours[fill.hour];
    hour.needed += n * fill.neededMass;
    hour.dispensed += n * fill.mass;
    // Each vehicle falls into exactly one group. Reaching the target is tested first, so a vehicle
    // that needed almost nothing counts as served and not as one without gas.
    if (fill.reachedTarget)
      hour.servedToTarget += n;
    else if (fill.mass < kNoGasMass)
      hour.withoutGas += n;
    else
      hour.belowTarget += n;
    if (fill.fill == 0) continue;
    ++summary.fills;
    durations.push_back(fill.endTime - fill.startTime);
    summary.peakGasTemperature = std::max(summary.peakGasTemperature, fill.peakGasTemperature);
    summary.peakVehiclePressure = std::max(summary.peakVehiclePressure, fill.peakPressure);
  }
  for (const HourSummary& hour : summary.hours) {
    summary.demand += hour.demand;
    summary.needed += hour.needed;
    summary.dispensed += hour.dispensed;
    summary.vehiclesScheduled += hour.vehicles;
    summary.servedToTarget += hour.servedToTarget;
    summary.belowTarget += hour.belowTarget;
    summary.withoutGas += hour.withoutGas;
  }
  // The need includes vehicles never connected, so they lower the percentage: 90 kg of 120 kg
  // needed gives 75 %. A day that needed nothing counts as fully served, which also avoids
  // dividing by zero.
  summary.servedPercent = summary.needed > 0.0 ? summary.dispensed / summary.needed * 100.0 : 100.0;
  // With no fills the duration figures keep their defaults; front and back need at least one
  // entry.
  if (durations.empty()) return;
  std::sort(durations.begin(), durations.end());
  // An even count takes the mean of the two middle values: 180, 200, 240 and 300 s give 220 s.
  // Both steps rely on the sort above.
  const std::size_t middle = durations.size() / 2;
  summary.fillDurationMin = durations.front();
  summary.fillDurationMax = durations.back();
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
  // Found from the storage balance, counted from a full tank: a capacity of 1000 kg, 500 kg
  // delivered and 900 kg left means 600 kg pumped out.
  summary.lh2Pumped =
      station.lh2Storage.capacity + station.lh2Delivery.deliveredTotal - station.lh2Storage.mass;
  summary.pipelineSupplied = station.pipeline.suppliedTotal;
  summary.produced = station.production.producedTotal;
  summary.swappedIn = station.trailerSwap.swappedTotal;
  summary.swappedOut = station.trailerSwap.removedTotal;
  summary.gh2Deliveries = station.gh2Delivery.count;
  summary.gh2DeliveryLimit = p.gh2MaxDeliveries;
  summary.lh2Deliveries = results.equipment.lh2Deliveries;
  // The station's swap number is one more than the swaps started, so a run without swaps gives 0.
  summary.swapsStarted = station.trailerSwap.swapNumber - 1;
  summary.swapsCompleted = results.equipment.swapsCompleted;
  summary.swapLimit = station.trailerSwap.maximumSwaps;
  // A limit can be reached only in the supply mode it belongs to; in other modes the flag stays
  // false even if the limit is zero.
  summary.gh2DeliveryLimitReached =
      p.supplyMode == SupplyMode::gh2Delivery && summary.gh2Deliveries >= summary.gh2DeliveryLimit;
  summary.swapLimitReached =
      p.supplyMode == SupplyMode::trailerSwap && summary.swapsStarted >= summary.swapLimit;
  summary.booster = station.form.booster;
  summary.storageEnd = storedMass(station);
  const double supplied = summary.gh2Delivered + summary.lh2Delivered + summary.pipelineSupplied +
                          summary.produced + summary.swappedIn - summary.swappedOut;
  // What was stored and supplied, less what was dispensed and what remains: 1000 + 500 - 400 -
  // 1100 = 0 kg. A value away from zero is mass the steps gained or lost.
  summary.balanceError = summary.storageStart + supplied - station.state.dispensedTotal - summary.storageEnd;
}

}  // namespace

// The fresh object discards the old records and their reserved room, so the reservations must
// follow it.
void beginDayResults(DayResults& results, const Station& station) {
  results = DayResults{};
  int scheduled = 0;
  for (int vehicles : station.demand.vehiclesPerHour) scheduled += vehicles;
  // Every fill takes the next vehicle of its hour, so the fills are at most the scheduled vehicles;
  // one more per hour leaves room for a fill that an hour's end did not cut.
  results.fills.reserve(static_cast<std::size_t>(scheduled + kHoursPerDay + 1));
  results.events.reserve(kEventCapacity);
  results.summary.storageStart = storedMass(station);
  for (const BankClass& c : station.classes) {
    ClassLowestPressure& lowest = results.summary.lowestPressure[c.code - 1];
    lowest.present = c.count > 0;
    // Infinity lets the first pressure observed become the lowest.
    lowest.pressure = std::numeric_limits<double>::infinity();
  }
  EquipmentView& seen = results.equipment;
  // Counters and totals start from the station's present values, so what they already hold is not
  // reported as new at the first step.
  seen.gh2DeliveryCount = station.gh2Delivery.count;
  seen.lh2Delivered = station.lh2Delivery.deliveredTotal;
  seen.swapNumber = station.trailerSwap.swapNumber;
  seen.swappedTotal = station.trailerSwap.swappedTotal;
  seen.removedTotal = station.trailerSwap.removedTotal;
}

// Opens a record when the station's fill count passes the last one recorded, then updates it at
// each step that is not idle. It must run before recordStepEnd, which closes the record.
void recordFillingVehicle(DayResults& results, const Station& station) {
  const StationState& s = station.state;
  const VehicleTank& v = station.vehicle;
  const int lastFill = results.fills.empty() ? 0 : results.fills.back().fill;
  if (s.fillingEvents > lastFill && results.fills.size() < results.fills.capacity()) {
    FillRecord fill;
    fill.fill = s.fillingEvents;
    fill.hour = s.hourIndex;
    fill.position = s.vehicleInHour;
    // The clock has already advanced in this step, so the fill began one step earlier.
    fill.startTime = s.clock - s.timeStep;
    fill.neededMass = neededMassFrom(station, v.initialMass);
    fill.initialPressure = v.initialPressure;
    fill.initialSoc = socOfMass(station, v.initialMass);
    // Starting from minus infinity makes the first observed values the peaks, whatever they are.
    fill.peakGasTemperature = -std::numeric_limits<double>::infinity();
    fill.peakPressure = -std::numeric_limits<double>::infinity();
    results.fills.push_back(fill);
    results.fillOpen = true;
    if (s.hourIndex >= 0 && s.hourIndex < kHoursPerDay)
      results.connected[s.hourIndex] = std::max(results.connected[s.hourIndex], s.vehicleInHour);
  }
  if (!results.fillOpen || s.fillState == FillState::idle) return;
  // A fill ended before this step's flow shows the vehicle as the step before left it.
  FillRecord& fill = results.fills.back();
  // Mass received is measured against the mass on arrival and overwritten each step, so the last
  // update stands as the fill's result.
  fill.mass = v.mass - v.initialMass;
  fill.finalPressure = v.pressure;
  fill.finalSoc = v.stateOfCharge;
  fill.peakGasTemperature = std::max(fill.peakGasTemperature, v.temperature);
  fill.peakPressure = std::max(fill.peakPressure, v.pressure);
}

void recordStepEnd(DayResults& results, const Station& station) {
  const StationState& s = station.state;
  // A record is closed once, at the first step that ends with the station no longer filling;
  // fillOpen then blocks further changes until the next fill.
  if (results.fillOpen && s.fillState != FillState::filling) {
    FillRecord& fill = results.fills.back();
    fill.endReason = s.fillEndReason;
    fill.reachedTarget = s.fillEndReason == FillEndReason::targetSoc;
    // The stall, the hour's end and a refusal of the protocol end a fill before the step's flow; the
    // others after it.
    const bool beforeFlow = s.fillEndReason == FillEndReason::stalled || s.fillEndReason == FillEndReason::hourEnd ||
                            s.fillEndReason == FillEndReason::outsideProtocol;
    // With a one-second step and the clock at 601 s, a stalled fill ends at 600 s and one that
    // reached its target at 601 s.
    fill.endTime = beforeFlow ? s.clock - s.timeStep : s.clock;
    results.fillOpen = false;
  }
  observeSupply(results, station);
  observeFlows(results, station);
  observeBankPressures(results, station);
}

void observeFillingVehicle(const DayObserver& observer, const Station& station) {
  if (observer.results != nullptr) recordFillingVehicle(*observer.results, station);
}

void observeStepEnd(const DayObserver& observer, const Station& station) {
  if (observer.results != nullptr) recordStepEnd(*observer.results, station);
  if (observer.progressLine != nullptr && station.state.stepCount % kProgressInterval == 0)
    showProgressLine(observer.progressLine, station, false);
}

// The order matters: closing needs the open fill as the last record, and the summaries need every
// vehicle in the list. Call it once for each beginDayResults, since a second call would add the
// totals again.
void finishDayResults(DayResults& results, const Station& station, double wallTime) {
  closeAtDayEnd(results, station);
  addVehiclesNeverConnected(results, station);
  screenFills(results, station);
  summarizeVehicles(results, station);
  summarizeSupply(results, station);
  results.summary.wallTime = wallTime;
}

// The returned words are string literals, so the pointer stays valid for the whole run. A value
// outside the enumerators gives the same word as none.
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

// One fixed word for each kind of event. The switch has no default, so a compiler that warns about
// unhandled enumerators can point out a new kind without a word.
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
  }
  return "";
}

}  // namespace h2station

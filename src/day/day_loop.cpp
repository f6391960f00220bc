#include "day/day_loop.h"

#include <limits>

#include "base/units.h"
#include "day/arrival_list.h"
#include "day/arrival_queue.h"
#include "day/periodic_start.h"
#include "day/physical_domain.h"
#include "day/vehicle_schedule.h"
#include "dispensing/booster.h"
#include "dispensing/dispensing.h"
#include "dispensing/fill_protocol.h"
#include "parameters/parameter_checks.h"
#include "physics/filled_tank.h"
#include "physics/heat_transfer.h"
#include "storage/banks.h"
#include "storage/compressors.h"
#include "storage/feed_target.h"
#include "storage/supplies.h"
#include "storage/trailer_groups.h"

namespace h2station {
namespace {

// s, beyond the run: no arrival while a vehicle is filled
constexpr double kNoArrivalDuringFill = std::numeric_limits<double>::infinity();
constexpr double kLateArrivalMargin = 30.0;  // s of the hour's end, beyond the changeover, kept free
constexpr double kShortRestOfHour = 100.0;   // s; a shorter rest of the hour takes no further vehicle
// A step's entries: two compressors, the supply, the LH2 pump and its delivery, the dispenser; its
// events: a delivery's start and end, a swap's start and completion, a fill's end and the next start.
constexpr int kMostEntriesPerStep = 8;
constexpr int kMostEventsPerStep = 8;

double hourEnd(const StationState& s) {
  return (s.hourIndex + 1) * kSecondsPerHour;
}

int vehiclesThisHour(const Station& station) {
  const int h = hourOfDay(station.state);
  return h < kHoursPerDay ? station.demand.vehiclesPerHour[h] : 0;
}

double ambientOfHour(const Station& station, int runHour) {
  return ambientOfHour(station.plan, station.parameters.ambientTemperature, runHour);
}

// The hour index follows the clock; a new hour starts its list of vehicles from position 1 and brings
// its ambient temperature, a step at the hour.
void rollOverHour(Station& station) {
  StationState& s = station.state;
  if (s.clock / kSecondsPerHour - s.hourIndex >= 1.0) {
    s.hourIndex += 1;
    s.vehicleInHour = 0;
    s.ambientTemperature = ambientOfHour(station, s.hourIndex);
  }
}

// Trailer-group form: the first step (and a step after a fill reached its target) connects trailer 1
// only.
void connectFirstTrailer(Station& station) {
  const bool firstStep = station.state.stepCount == 1;
  bool connect = firstStep;
  for (VehicleTank& v : station.vehicles) {
    if (!(firstStep || v.stateOfCharge >= station.parameters.targetSoc)) continue;
    v.stateOfCharge = 0.0;
    connect = true;
  }
  if (!connect) return;
  resetBankFlagsByGroup(station, false);
  markBanksInUse(station);
  stopBothCompressors(station);
}

// The next vehicle of the hour arrives once its time has come, unless the hour is nearly over; with
// arrivals, the vehicles of the list arrive, wait and connect.
void checkArrival(Station& station) {
  if (station.arrivals.active) {
    admitArrivals(station);
    return;
  }
  const StationState& s = station.state;
  if (s.clock > s.arrivalTime && vehiclesThisHour(station) > 0 &&
      hourEnd(s) > s.clock + station.parameters.changeoverTime + kLateArrivalMargin)
    startFill(station);
}

// A fill never runs into the changeover time before the end of its hour; with arrivals, hours end
// no fill.
void checkHourEnd(Station& station) {
  if (station.arrivals.active) return;
  const StationState& s = station.state;
  for (int d = 0; d < modelledDispensers(station); ++d)
    if (station.dispensers[d].fillState == FillState::filling &&
        s.clock + station.parameters.changeoverTime >= hourEnd(s))
      endFill(station, d, FillEndReason::hourEnd);
}

// The HP compressor (the booster in that form), then the MP compressor.
void runCompressors(Station& station) {
  if (station.form.booster) {
    if (station.hpCompressor.units > 0 && !station.parameters.lh2PumpPresent) {
      runBoosterControl(station);
      computeBoosterFlow(station);
    }
  } else {
    runRefillCompressor(station, station.hpCompressor);
  }
  runRefillCompressor(station, station.mpCompressor);
}

// The vehicles' mass and thermal steps while they are filled; the row interval follows the fills.
void advanceFillingVehicles(Station& station) {
  for (int d = 0; d < modelledDispensers(station); ++d) noteDispensingBankPressure(station, d);
  advanceVehicles(station);
  if (station.form.booster)
    for (int d = 0; d < modelledDispensers(station); ++d) checkLowFlowEnd(station, d);
  station.state.rowInterval = anyFilling(station) ? 1 : kIdleRowInterval;
}

// A time-series row when the step is a multiple of the row interval. The rows' cadence belongs to the
// day, with or without a time series: the dispenser's mean flow since the last row enters the vehicle's
// heat transfer.
void rowIfDue(Station& station, DayObservers observers) {
  StationState& s = station.state;
  if (s.stepCount % s.rowInterval != 0) return;
  if (station.dispensers[0].fillState == FillState::filling) s.vehicleNumberShown = s.fillingEvents;
  for (DayObserver* observer : observers) observer->rowDue(station);
  s.stepsSinceRow = 0;
}

// The state-of-charge test; a fill that has ended schedules the next arrival and clears the shown
// vehicle values.
void endFillIfDone(Station& station, int d) {
  StationState& s = station.state;
  checkFillEnd(station, d);
  if (station.dispensers[d].fillState == FillState::filling) {
    s.vehicleNumberShown = s.fillingEvents;
    return;
  }
  finishFill(station, d);
  s.vehicleNumberShown = 0;
  clearShownFillValues(station, d);
}

// In the step a fill ends, the banks are free again (but those other fills draw from) and the refills
// and feeds choose afresh.
void releaseAfterFill(Station& station, int d) {
  const DispenserState& ds = station.dispensers[d];
  if (!(ds.previousFillState == FillState::filling && ds.fillState != FillState::filling)) return;
  if (station.form.trailerGroups) {
    resetBankFlagsByGroup(station, false);
    markBanksInUse(station);
    stopBothCompressors(station);
  } else {
    resetBankFlags(station);
    markBanksInUse(station);
    dropRefillsAndFeeds(station);
  }
}

// Every observer's progress point; one that cannot go on ends the day.
void progressPoint(Station& station, DayObservers observers) {
  for (DayObserver* observer : observers)
    if (!observer->progressPoint(station)) station.state.running = false;
}

// The day's vehicle schedule, from its demand and the ambient temperatures of its hours.
std::optional<std::string> buildScheduleOfDay(Station& station, int day) {
  const StationParameters& p = station.parameters;
  return buildDemandSchedule(station.demand, p, tables(station),
                             demandOfDay(station.plan, station.stationDemand, day),
                             ambientOfDay(station.plan, p.ambientTemperature, day));
}

// Every later day of the run must be one the schedule can take too: found before the first step.
std::optional<std::string> checkLaterDays(const Station& station) {
  const StationParameters& p = station.parameters;
  for (int day = 1; day < p.days; ++day) {
    const std::optional<std::string> problem =
        demandScheduleProblem(p, tables(station), demandOfDay(station.plan, station.stationDemand, day),
                              ambientOfDay(station.plan, p.ambientTemperature, day));
    if (problem) return "day " + std::to_string(day + 1) + ": " + *problem;
  }
  return std::nullopt;
}

void sizeDispensedMass(Station& station) {
  auto& dispensed = station.state.dispensedMass;
  dispensed.assign(kHoursPerDay + 1, {});
  for (int h = 0; h < kHoursPerDay; ++h) dispensed[h].assign(station.demand.vehiclesPerHour[h] + 1, 0.0);
  dispensed[kHoursPerDay].assign(1, 0.0);
}

}  // namespace

// The clock advances one step; the switches that hold for one step only are cleared.
void advanceClock(Station& station) {
  StationState& s = station.state;
  s.clock += s.timeStep;
  s.stepCount += 1;
  s.stepsSinceRow += 1;
  clearLedger(station.ledger);
  for (DispenserState& d : station.dispensers) d.newVehicle = false;
  station.hpCompressor.stopRequested = false;
  station.mpCompressor.stopRequested = false;
}

void runRefillCompressor(Station& station, RefillCompressor& compressor) {
  if (compressor.units <= 0) return;
  stopIfFeedTarget(station, compressor);
  runRefillControl(station, compressor);
  computeCompressorFlow(station, compressor);
}

std::optional<std::string> setUpDay(Station& station, DayForm form) {
  const StationParameters& p = station.parameters;
  station.form = form;
  station.state = StationState{};
  StationState& s = station.state;
  s.days = p.days;
  s.ambientTemperature = ambientOfHour(station, 0);
  if (auto problem = checkSizingCounts(p)) return problem;
  // With arrivals, every dispenser is modelled on its own; otherwise one stands for all of them.
  const bool arrivals = station.arrivalPlan.source != ArrivalSource::none;
  station.dispensersInStep = arrivals ? 1 : p.dispenserCount;
  VehicleTank v;
  v.capacity = p.vehicleTankCapacity;
  v.fullDensity = p.fullTankDensity;
  v.volume = p.vehicleTankCapacity / p.fullTankDensity;
  v.innerArea = vehicleInnerArea(p.vehicleTankCapacity, p.vehicleTankCapacity, p.vehicleInnerDiameter,
                                 p.vehicleInnerLength);
  const int modelled = arrivals ? p.dispenserCount : 1;
  station.dispensers.assign(modelled, DispenserState{});
  station.vehicles.assign(modelled, v);
  station.demand = DemandSchedule{};
  station.demand.tankVolume = v.volume;
  if (p.fillProtocol == kTableProtocol && station.protocolTable.empty())
    return std::string(
        "fill.protocol is \"table\", but the station has no fill.protocol_table to take it from.");
  // The arrival list's vehicles are the run's; the schedule then has none.
  if (auto problem = buildArrivalDay(station.arrivals, station.arrivalPlan, p, tables(station),
                                     station.stationDemand, station.plan))
    return problem;
  if (!arrivals) {
    if (auto problem = buildScheduleOfDay(station, 0)) return problem;
    if (auto problem = checkLaterDays(station)) return problem;
  }
  station.bankWall = buildWallConduction(buildWallMesh(kBankWallLayers), kBankInnerDiameter, s.timeStep,
                                         kWallOuterHeatTransfer);
  const std::span<const WallLayer> vehicleLayers =
      station.vehicleLayers.empty() ? std::span<const WallLayer>(kVehicleWallLayers) : station.vehicleLayers;
  station.vehicleWall = buildWallConduction(buildWallMesh(vehicleLayers), p.vehicleInnerDiameter, s.timeStep,
                                            p.vehicleOuterHeatTransfer);
  station.vehicleHeatTransfer = {static_cast<FillCorrelation>(p.vehicleHeatTransfer), p.vehicleInnerDiameter,
                                 p.vehicleInletBore};
  reserveFilledTankBatch(station.vehicleBatch, modelled, station.vehicleWall.nodes);
  initializeBanks(station);
  initializeCompressors(station);
  station.feedTarget = FeedTarget{};
  initializeSupplies(station);
  // Every fill end leaves the hose at this temperature; a fill that is direct from its first step
  // starts from it too.
  for (DispenserState& d : station.dispensers) d.hoseTemperature = kShownIdleTemperature;
  sizeDispensedMass(station);
  // Each dispenser posts its flow and, from the booster or the pump, its direct share; its fill may end
  // and the next start in one step.
  reserveLedger(station.ledger, kMostEntriesPerStep + 2 * modelled, kMostEventsPerStep + 2 * modelled);
  if (form.trailerGroups) {
    if (auto problem = layoutTrailerGroups(station)) return problem;
  }
  return std::nullopt;
}

void startFill(Station& station) {
  StationState& s = station.state;
  s.fillingEvents += 1;
  s.arrivalTime = kNoArrivalDuringFill;
  s.vehicleInHour += 1;
  const int h = hourOfDay(s);
  const int j = s.vehicleInHour;
  LedgerEvent connected{EventKind::fillStart, s.fillingEvents, 1};
  connected.hour = h;
  connected.position = j;
  postEvent(station.ledger, connected);
  connectVehicle(station, 0, station.demand.initialMass[h][j], s.fillingEvents, station.parameters.targetSoc);
  DispenserState& d = station.dispensers[0];
  d.fillEndTime = s.clock + station.demand.nominalFillTime[h][j];
  if (s.vehicleInHour == station.demand.vehiclesPerHour[h] - 1)
    d.fillEndTime = hourEnd(s) - station.parameters.changeoverTime + 1.0;
  if (station.form.booster) startDirectPhaseTracking(station, 0);
}

void finishFill(Station& station, int dispenser) {
  StationState& s = station.state;
  DispenserState& d = station.dispensers[dispenser];
  if (d.fillState != FillState::ending) return;
  if (station.arrivals.active) {
    releaseDispenser(station, dispenser);
    return;
  }
  if (s.vehicleInHour < vehiclesThisHour(station)) {
    s.arrivalTime = s.clock + station.parameters.changeoverTime;
    if (s.arrivalTime > hourEnd(s) - kShortRestOfHour) s.arrivalTime = hourEnd(s);
  } else {
    s.arrivalTime = hourEnd(s);
  }
  d.fillState = FillState::idle;
}

void runStep(Station& station, DayObservers observers) {
  StationState& s = station.state;
  const int dispensers = modelledDispensers(station);
  advanceClock(station);                                            //  1
  rollOverHour(station);                                            //  2
  for (BankClass& c : station.classes) orderBanksByPressure(c);     //  3
  if (station.form.trailerGroups) connectFirstTrailer(station);     //  3a
  for (int d = 0; d < dispensers; ++d) checkFillAbort(station, d);  //  4
  checkArrival(station);                                            //  5
  checkHourEnd(station);                                            //  6
  if (station.form.booster)                                         //  6a
    for (int d = 0; d < dispensers; ++d) advanceFillTiming(station, d);
  takeStepStartSnapshot(station);                                                  //  7
  for (int d = 0; d < dispensers; ++d) selectDispensingBank(station, d);           //  8
  runSupply(station);                                                              //  9
  runCompressors(station);                                                         // 10
  for (int d = 0; d < dispensers; ++d) advanceHoseAndFlow(station, d);             // 11
  advanceBanks(station);                                                           // 12
  advanceFillingVehicles(station);                                                 // 13
  if (!checkPhysicalDomain(station)) return;                                       // 13a
  rowIfDue(station, observers);                                                    // 14
  for (DayObserver* observer : observers) observer->vehicleObserved(station);      // 14a
  for (int d = 0; d < dispensers; ++d) endFillIfDone(station, d);                  // 15, 16
  for (int d = 0; d < dispensers; ++d) releaseAfterFill(station, d);               // 17
  for (DispenserState& d : station.dispensers) d.previousFillState = d.fillState;  // 18
  for (DayObserver* observer : observers) observer->stepEnded(station);            // 18a
  if (s.stepCount % kProgressInterval == 0) progressPoint(station, observers);     // 19
  if (s.clock / kSecondsPerHour > kHoursPerDay * s.days)                           // 20
    s.running = false;
  else if (s.day + 1 < s.days && s.clock >= (s.day + 1) * kSecondsPerDay)
    s.dayOver = true;
}

void startNextDay(Station& station) {
  StationState& s = station.state;
  s.day += 1;
  s.dayStartHour = s.day * kHoursPerDay;
  s.dayOver = false;
  // Every day was checked at set-up: its schedule builds. With arrivals the run's vehicles are set.
  if (!station.arrivals.active) buildScheduleOfDay(station, s.day);
  sizeDispensedMass(station);
  startSupplyDay(station);
}

void runDay(Station& station, DayObservers observers) {
  StationState& s = station.state;
  for (DayObserver* observer : observers) observer->runStarted(station);
  while (true) {
    for (DayObserver* observer : observers) observer->dayStarted(station);
    while (s.running && !s.dayOver) runStep(station, observers);
    for (DayObserver* observer : observers) observer->dayEnded(station);
    if (!s.running) break;
    startNextDay(station);
  }
  for (DayObserver* observer : observers) observer->runEnded(station);
}

namespace {

std::optional<std::string> setUpAndRun(Station& station, DayForm form, DayObservers observers) {
  if (station.parameters.dayStart == kPeriodicStart) return runPeriodicStart(station, form, observers);
  station.start = RunStart{};
  if (auto problem = setUpDay(station, form)) return problem;
  runDay(station, observers);
  if (station.state.fault.found) return domainFaultMessage(station.state.fault);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> simulateDay(Station& station, DayObservers observers) {
  return setUpAndRun(station, {false, false}, observers);
}
std::optional<std::string> simulateDayBooster(Station& station, DayObservers observers) {
  return setUpAndRun(station, {true, false}, observers);
}
std::optional<std::string> simulateDayTrailerGroups(Station& station, DayObservers observers) {
  return setUpAndRun(station, {false, true}, observers);
}
std::optional<std::string> simulateDayBoosterTrailerGroups(Station& station, DayObservers observers) {
  return setUpAndRun(station, {true, true}, observers);
}

}  // namespace h2station

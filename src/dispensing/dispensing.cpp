#include "dispensing/dispensing.h"

#include <algorithm>
#include <cmath>

#include "dispensing/fill_protocol.h"
#include "physics/heat_transfer.h"
#include "physics/property_lookups.h"
#include "physics/valve.h"
#include "physics/vehicle_tanks.h"
#include "station/station.h"
#include "storage/banks.h"
#include "storage/compressors.h"
#include "storage/feed_target.h"
#include "storage/supplies.h"

namespace h2station {
namespace {

// A ramp of 0.20 MPa/s counts as stalled when its mean falls below 0.18 MPa/s.
constexpr double kStallShare = 0.9;       // of the target ramp rate
constexpr double kSocTolerance = 0.0001;  // percentage points

// Banks are numbered from 1, so zero in either field means that no bank is drawn from.
bool hasDispensingBank(const DispenserState& d) {
  return d.activeBank != 0 && d.activeBankClass != 0;
}

// The flag reset of a bank change: by trailer group in that form, with the swap block.
void resetFlagsForSelection(Station& station) {
  if (station.form.trailerGroups)
    resetBankFlagsByGroup(station, true);
  else
    resetBankFlags(station);
}

bool pressureFollowing(const Station& station) {
  return station.parameters.dispenserControl == kPressureFollowing;
}

// The lowest-pressure usable bank above `needed` of the lowest usable class, LP first.
bool searchDispensingBank(Station& station, DispenserState& d, double needed) {
  for (int code = kLowPressure; code >= kHighPressure; --code) {
    BankClass& c = bankClass(station, code);
    if (c.dispensingEnabled == 0) continue;
    for (int k = 1; k <= c.count; ++k) {
      const int b = c.priorityOrder[k];
      StorageBank& bank = c.banks[b];
      if (bank.dispensingAvailable == 1 && bank.pressure > needed && bank.pressure > c.minimumPressure) {
        d.activeBankClass = code;
        d.activeBank = b;
        d.activeClassMinimum = c.minimumPressure;
        bank.dispensingAvailable = 0;
        return true;
      }
    }
  }
  return false;
}

// True when a filling dispenser other than `d` draws from bank `bank` of class `code`.
bool drawnByAnother(const Station& station, int d, int code, int bank) {
  for (int other = 0; other < modelledDispensers(station); ++other) {
    const DispenserState& o = station.dispensers[other];
    if (other != d && o.fillState == FillState::filling && o.activeBankClass == code && o.activeBank == bank)
      return true;
  }
  return false;
}

// Pressure-following: the ramp's target rises to its ceiling; the hose goes to the target or to the
// dispensing bank's pressure, the lower (the dispenser's pressure loss is the valve's, between the hose
// and the vehicle); the fill's time behind the ramp's band, and its spell behind it or without flow.
void followRamp(Station& station, int dispenser) {
  DispenserState& d = station.dispensers[dispenser];
  const VehicleTank& v = station.vehicles[dispenser];
  const StationParameters& p = station.parameters;
  const double step = station.state.timeStep;
  d.rampTarget = std::min(d.rampTarget + rampPerStep(station, d), d.rampCeiling);
  d.dispenserFlow = 0.0;
  if (hasDispensingBank(d)) {
    const double bank = bankClass(station, d.activeBankClass).banks[d.activeBank].pressure;
    d.hosePressure = std::min(d.rampTarget, bank);
    if (d.hosePressure > v.pressure)
      d.dispenserFlow = std::min(valveFlow(v.capacity, d.hosePressure, v.pressure, p.precoolTemperature),
                                 v.capacity - v.mass);
  }
  const bool behind = d.rampTarget - d.hosePressure > p.rampTolerance;
  if (behind) d.behindRampTime += step;
  d.behindRampSpell = behind || d.dispenserFlow <= 0.0 ? d.behindRampSpell + step : 0.0;
}

}  // namespace

double rampPerStep(const Station& station, const DispenserState& dispenser) {
  return dispenser.rampRate * station.state.timeStep;
}

// The elapsed time must be above zero, so callers add the time step before asking for the mean.
double averageRampRate(const DispenserState& dispenser, const VehicleTank& vehicle) {
  return (dispenser.hosePressure - vehicle.initialPressure) / dispenser.fillElapsed;
}

double vehicleTankArea(const StationParameters& p, double capacity) {
  if (const VehicleTankPreset* preset = vehicleTankPreset(p.vehiclePreset))
    return capacity * innerAreaPerKilogram(*preset);
  return vehicleInnerArea(capacity, p.vehicleTankCapacity, p.vehicleInnerDiameter, p.vehicleInnerLength);
}

double vehicleTankDiameter(const StationParameters& p) {
  const VehicleTankPreset* preset = vehicleTankPreset(p.vehiclePreset);
  return preset != nullptr ? preset->innerDiameter : p.vehicleInnerDiameter;
}

int modelledDispensers(const Station& station) {
  return static_cast<int>(station.dispensers.size());
}

void connectVehicle(Station& station, int d, double initialMass, int fill, double targetSoc) {
  DispenserState& ds = station.dispensers[d];
  VehicleTank& v = station.vehicles[d];
  const double ambient = station.state.ambientTemperature;
  ds.fill = fill;
  ds.targetSoc = targetSoc;
  ds.fillState = FillState::filling;
  ds.newVehicle = true;
  ds.cascadeExhausted = false;
  ds.fillElapsed = 0.0;
  ds.activeBankPressure = kNoBankPressure;
  dropRefillsAndFeeds(station);
  v.mass = initialMass;
  v.initialMass = initialMass;
  v.density = initialMass / v.volume;
  v.stateOfCharge = v.density / v.fullDensity * 100.0;
  v.temperature = ambient;
  const double p0 = pressureAt(tables(station), v.density, ambient);
  v.pressure = p0;
  v.initialPressure = p0;
  v.internalEnergy = internalEnergyAt(tables(station), p0, ambient);
  ds.hosePressure = p0;
  ds.rampTarget = p0;
  ds.behindRampTime = 0.0;
  ds.behindRampSpell = 0.0;
  v.wallTemperature.fill(ambient);
  if (const auto setting = fillProtocolSetting(station.parameters, station.protocolTable, ambient)) {
    ds.rampRate = setting->rampRate;
    ds.endPressure = setting->endPressure;
    const double limit = tankPressureLimit(v.fullDensity);
    ds.rampCeiling = limit > 0.0 ? std::min(setting->endPressure, limit) : setting->endPressure;
  } else {
    endFill(station, d, FillEndReason::outsideProtocol);
  }
}

// Does not test the state itself: the checks that call it first require a filling dispenser, and
// leaving that state here keeps a later check from posting a second end event for the same fill.
void endFill(Station& station, int d, FillEndReason reason) {
  DispenserState& ds = station.dispensers[d];
  ds.fillState = FillState::ending;
  ds.fillEndReason = reason;
  LedgerEvent event{EventKind::fillEnd, ds.fill, d + 1};
  event.reason = reason;
  postEvent(station.ledger, event);
}

// Takes the pressure that selectDispensingBank compares with the hose; with no bank, the last
// noted value stays.
void noteDispensingBankPressure(Station& station, int dispenser) {
  DispenserState& d = station.dispensers[dispenser];
  if (hasDispensingBank(d))
    d.activeBankPressure = bankClass(station, d.activeBankClass).banks[d.activeBank].pressure;
}

void checkFillAbort(Station& station, int dispenser) {
  const DispenserState& d = station.dispensers[dispenser];
  // The booster form's direct phase ends as it does open loop.
  if (pressureFollowing(station) && d.boosterPhase == BoosterPhase::cascade) {
    if (d.fillState == FillState::filling && d.behindRampSpell > 0.0 &&
        d.behindRampSpell >= station.parameters.behindRampHold)
      endFill(station, dispenser, FillEndReason::behindRamp);
    return;
  }
  if (d.fillState == FillState::filling && d.cascadeExhausted && station.state.clock >= d.fillEndTime &&
      kStallShare * d.rampRate > d.averageRampRate) {
    endFill(station, dispenser, FillEndReason::stalled);
  }
}

void selectDispensingBank(Station& station, int dispenser) {
  DispenserState& d = station.dispensers[dispenser];
  d.noBankAvailable = false;
  if (d.fillState != FillState::filling) {
    // A bank that another dispenser still draws from stays in use.
    if (hasDispensingBank(d) && !drawnByAnother(station, dispenser, d.activeBankClass, d.activeBank))
      bankClass(station, d.activeBankClass).banks[d.activeBank].dispensingAvailable = 1;
    d.activeBank = 0;
    d.activeBankClass = 0;
    return;
  }
  const double margin = station.parameters.bankSwitchMargin;
  const bool following = pressureFollowing(station);
  // Open loop, a bank serves while it stands the margin above the hose. Pressure-following, it serves
  // while it stands the margin above the vehicle; one that holds the hose below the ramp with a flow
  // below the minimum, or below the ramp's band, is weak and gives way to a higher bank if there is one.
  const double vehicle = station.vehicles[dispenser].pressure;
  const bool usable = hasDispensingBank(d) && !d.newVehicle && d.activeClassMinimum <= d.activeBankPressure &&
                      (following ? vehicle : d.hosePressure) + margin <= d.activeBankPressure;
  const double needed = !following ? d.hosePressure + margin
                        : usable   ? std::max(vehicle + margin, d.activeBankPressure)
                                   : vehicle + margin;
  const double inBand = d.rampTarget + rampPerStep(station, d) - station.parameters.rampTolerance;
  const bool weak = following && usable && d.hosePressure < d.rampTarget &&
                    (d.dispenserFlow < station.parameters.minimumDispenserFlow ||
                     d.rampTarget - d.hosePressure > station.parameters.rampTolerance);
  if (!usable || weak) {
    const int weakClass = d.activeBankClass;
    const int weakBank = d.activeBank;
    // The current bank is given up before the search, so no bank is named when none qualifies.
    d.activeBank = 0;
    d.activeBankClass = 0;
    // The reset frees the banks of the other dispensers too: the search may share one of them.
    resetFlagsForSelection(station);
    // Pressure-following, the next bank is one that keeps the hose within the ramp's band, when there
    // is one. A failed search changes no flag, so the flags stay as the reset left them.
    const bool found = (following && inBand > needed && searchDispensingBank(station, d, inBand)) ||
                       searchDispensingBank(station, d, needed);
    if (!found && weak) {
      // No higher bank: the weak one still stands the margin above the vehicle and serves on.
      d.activeBankClass = weakClass;
      d.activeBank = weakBank;
    } else if (!found) {
      d.cascadeExhausted = true;
      d.noBankAvailable = true;
      if (station.form.booster)
        d.boosterPhase = BoosterPhase::direct;
      else if (following)
        endFill(station, dispenser, FillEndReason::cascadeExhausted);
    }
    markBanksInUse(station);
    dropRefillsAndFeeds(station);
  }
  if (station.form.booster) limitDirectFlow(station, dispenser);
}

void limitDirectFlow(Station& station, int dispenser) {
  DispenserState& d = station.dispensers[dispenser];
  const VehicleTank& v = station.vehicles[dispenser];
  if (d.fillState != FillState::filling || d.boosterPhase != BoosterPhase::direct) return;
  double q = valveFlow(v.capacity, d.rampTargetPressure, v.pressure, d.hoseTemperature);
  q = std::min(q, v.capacity - v.mass);
  d.directFlowLimit = station.dispensersInStep * q;
  d.activeBankClass = 0;
  d.activeBank = 0;
}

void markBanksInUse(Station& station) {
  for (const DispenserState& d : station.dispensers)
    if (d.fillState == FillState::filling && hasDispensingBank(d))
      bankClass(station, d.activeBankClass).banks[d.activeBank].dispensingAvailable = 0;
}

void advanceHoseAndFlow(Station& station, int dispenser) {
  StationState& s = station.state;
  DispenserState& d = station.dispensers[dispenser];
  const VehicleTank& v = station.vehicles[dispenser];
  const StationParameters& p = station.parameters;
  if (d.fillState != FillState::filling) {
    d.dispenserFlow = 0.0;
    return;
  }
  // The booster form moves the elapsed time and the mean ramp rate to the start of the step.
  const bool baseTiming = !station.form.booster;
  const bool direct = station.form.booster && d.boosterPhase == BoosterPhase::direct;
  if (baseTiming) d.fillElapsed += s.timeStep;
  if (direct) {
    // The hose temperature stays as it was: precooled after a cascade phase.
    d.dispenserFlow = d.directFlowPerDispenser;
    if (d.dispenserFlow > 0.0)
      d.hosePressure = valveUpstreamPressure(v.capacity, d.dispenserFlow, v.pressure, d.hoseTemperature);
  } else {
    d.hoseTemperature = p.precoolTemperature;
    if (pressureFollowing(station)) {
      followRamp(station, dispenser);
    } else if (!d.noBankAvailable) {
      d.hosePressure += rampPerStep(station, d);
      d.dispenserFlow = valveFlow(v.capacity, d.hosePressure, v.pressure, p.precoolTemperature);
      d.dispenserFlow = std::min(d.dispenserFlow, v.capacity - v.mass);
    } else {
      d.dispenserFlow = 0.0;
    }
  }
  d.hoseDensity = densityAt(tables(station), d.hosePressure, d.hoseTemperature);
  d.hoseInternalEnergy = internalEnergyAt(tables(station), d.hosePressure, d.hoseTemperature);
  d.hoseEnthalpy = d.hosePressure / d.hoseDensity + d.hoseInternalEnergy;
  if (baseTiming) d.averageRampRate = averageRampRate(d, v);
  const int n = s.stepsSinceRow;
  d.dispensingMassFlow = ((n - 1) * d.dispensingMassFlow + d.dispenserFlow) / n;
  d.hoseViscosity = viscosityAt(builtin(station), d.hosePressure, d.hoseTemperature);
  // Each of the dispensers working in step draws this flow from the dispensing bank.
  const double mass = station.dispensersInStep * d.dispenserFlow * s.timeStep;
  s.dispensedTotal += mass;
  if (hasDispensingBank(d)) {
    LedgerEntry entry{Mover::dispenser, bankPlace(d.activeBankClass, d.activeBank),
                      vehiclePlace(dispenser + 1), mass, d.hoseEnthalpy};
    entry.dischargePressure = d.hosePressure;
    entry.dischargeTemperature = d.hoseTemperature;
    postEntry(station.ledger, entry);
  }
}

namespace {

// Adds the vehicle at dispenser `d` to the step of the filling vehicles, with the hose's gas.
void queueVehicleStep(Station& station, int dispenser) {
  const DispenserState& d = station.dispensers[dispenser];
  addFilledTank(station.vehicleBatch, station.vehicles[dispenser],
                {d.dispenserFlow, d.dispensingMassFlow, d.hoseEnthalpy, d.hoseDensity, d.hoseViscosity});
}

void stepQueuedVehicles(Station& station) {
  advanceFilledTanks(*station.properties, station.vehicleWall, station.vehicleHeatTransfer,
                     station.vehicleBatch, station.state.timeStep, station.state.ambientTemperature);
}

// After its step: the vehicle's state of charge and what it has received.
void finishVehicleStep(Station& station, int dispenser) {
  StationState& s = station.state;
  const DispenserState& d = station.dispensers[dispenser];
  VehicleTank& v = station.vehicles[dispenser];
  s.vehicleSteps += 1;
  v.stateOfCharge = v.density / v.fullDensity * 100.0;
  // A vehicle from the arrivals list is recorded there; any other goes to the table by hour and
  // place in the hour, and an index outside that table is skipped. The total since arrival is
  // overwritten each step, not added up.
  if (d.vehicle >= 0 && d.vehicle < static_cast<int>(station.arrivals.vehicles.size())) {
    station.arrivals.vehicles[d.vehicle].dispensed = v.mass - v.initialMass;
    return;
  }
  std::vector<std::vector<double>>& dispensed = s.dispensedMass;
  const int hour = hourOfDay(s);
  if (hour < static_cast<int>(dispensed.size()) && s.vehicleInHour >= 0 &&
      s.vehicleInHour < static_cast<int>(dispensed[hour].size()))
    dispensed[hour][s.vehicleInHour] = v.mass - v.initialMass;
}

}  // namespace

// Queues all filling vehicles before stepping them as one batch, then reads the results back. No
// fill may end between the two loops, or its last step would go unrecorded.
void advanceVehicles(Station& station) {
  const int dispensers = modelledDispensers(station);
  for (int d = 0; d < dispensers; ++d)
    if (station.dispensers[d].fillState == FillState::filling) queueVehicleStep(station, d);
  stepQueuedVehicles(station);
  for (int d = 0; d < dispensers; ++d)
    if (station.dispensers[d].fillState == FillState::filling) finishVehicleStep(station, d);
}

// Does not test the fill state, so the caller must make sure that the dispenser is filling.
void advanceVehicle(Station& station, int dispenser) {
  queueVehicleStep(station, dispenser);
  stepQueuedVehicles(station);
  finishVehicleStep(station, dispenser);
}

void checkFillEnd(Station& station, int dispenser) {
  const DispenserState& d = station.dispensers[dispenser];
  const VehicleTank& v = station.vehicles[dispenser];
  // The target is tested before the protocol limits, so a fill that meets both in one step ends as
  // targetSoc and its mass counts toward the total below.
  if (d.fillState == FillState::filling && v.stateOfCharge >= d.targetSoc - kSocTolerance) {
    endFill(station, dispenser, FillEndReason::targetSoc);
    station.state.dispensedAtSocLimit += (v.mass - v.initialMass) * station.dispensersInStep;
  } else if (d.fillState == FillState::filling) {
    if (const auto reason = fillLimitReached(station.parameters, d, v)) endFill(station, dispenser, *reason);
  }
}

// Call this only after the fill's results are recorded: the initial mass is kept while the mass
// becomes zero, so finishVehicleStep would then store a negative dispensed mass.
void clearShownFillValues(Station& station, int dispenser) {
  DispenserState& d = station.dispensers[dispenser];
  VehicleTank& v = station.vehicles[dispenser];
  d.hosePressure = 0.0;
  d.hoseTemperature = kShownIdleTemperature;
  v.pressure = 0.0;
  v.temperature = kShownIdleTemperature;
  v.stateOfCharge = 0.0;
  v.mass = 0.0;
  d.dispensingMassFlow = 0.0;
}

}  // namespace h2station

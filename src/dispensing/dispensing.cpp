#include "dispensing/dispensing.h"

#include <algorithm>
#include <cmath>

#include "dispensing/booster.h"
#include "dispensing/fill_protocol.h"
#include "physics/heat_transfer.h"
#include "physics/property_lookups.h"
#include "physics/valve.h"
#include "station/station.h"
#include "storage/banks.h"
#include "storage/compressors.h"
#include "storage/feed_target.h"
#include "storage/trailer_groups.h"

namespace h2station {
namespace {

constexpr double kStallShare = 0.9;       // of the target ramp rate
constexpr double kSocTolerance = 0.0001;  // percentage points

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

// The lowest-pressure usable bank of the lowest usable class, LP first.
bool searchDispensingBank(Station& station) {
  DispenserState& d = station.dispenser;
  const double needed = d.hosePressure + station.parameters.bankSwitchMargin;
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

}  // namespace

double rampPerStep(const Station& station) {
  return station.dispenser.rampRate * station.state.timeStep;
}

double averageRampRate(const DispenserState& dispenser, const VehicleTank& vehicle) {
  return (dispenser.hosePressure - vehicle.initialPressure) / dispenser.fillElapsed;
}

void connectVehicle(Station& station, double initialMass) {
  StationState& s = station.state;
  DispenserState& d = station.dispenser;
  VehicleTank& v = station.vehicle;
  const double ambient = station.state.ambientTemperature;
  s.fillState = FillState::filling;
  d.newVehicle = true;
  d.cascadeExhausted = false;
  d.fillElapsed = 0.0;
  d.activeBankPressure = kNoBankPressure;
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
  d.hosePressure = p0;
  v.wallTemperature.fill(ambient);
  if (const auto setting = fillProtocolSetting(station.parameters, station.protocolTable, ambient)) {
    d.rampRate = setting->rampRate;
    d.endPressure = setting->endPressure;
  } else {
    endFill(station, FillEndReason::outsideProtocol);
  }
}

void endFill(Station& station, FillEndReason reason) {
  StationState& s = station.state;
  s.fillState = FillState::ending;
  s.fillEndReason = reason;
  LedgerEvent event{EventKind::fillEnd, s.fillingEvents, 1};
  event.reason = reason;
  postEvent(station.ledger, event);
}

void noteDispensingBankPressure(Station& station) {
  DispenserState& d = station.dispenser;
  if (hasDispensingBank(d))
    d.activeBankPressure = bankClass(station, d.activeBankClass).banks[d.activeBank].pressure;
}

void checkFillAbort(Station& station) {
  StationState& s = station.state;
  const DispenserState& d = station.dispenser;
  if (s.fillState == FillState::filling && d.cascadeExhausted && s.clock >= s.fillEndTime &&
      kStallShare * d.rampRate > d.averageRampRate) {
    endFill(station, FillEndReason::stalled);
  }
}

void selectDispensingBank(Station& station) {
  DispenserState& d = station.dispenser;
  StationState& s = station.state;
  d.noBankAvailable = false;
  if (s.fillState != FillState::filling) {
    if (hasDispensingBank(d))
      bankClass(station, d.activeBankClass).banks[d.activeBank].dispensingAvailable = 1;
    d.activeBank = 0;
    d.activeBankClass = 0;
    return;
  }
  const bool changeNeeded = !hasDispensingBank(d) ||
                            d.hosePressure + station.parameters.bankSwitchMargin > d.activeBankPressure ||
                            d.activeClassMinimum > d.activeBankPressure || d.newVehicle;
  if (changeNeeded) {
    // The current bank is given up before the search, so no bank is named when none qualifies.
    d.activeBank = 0;
    d.activeBankClass = 0;
    resetFlagsForSelection(station);
    // A failed search changes no flag, so the flags stay as the reset left them.
    if (!searchDispensingBank(station)) {
      d.cascadeExhausted = true;
      d.noBankAvailable = true;
      if (station.form.booster) s.boosterPhase = BoosterPhase::direct;
    }
    dropRefillsAndFeeds(station);
  }
  if (station.form.booster) limitDirectFlow(station);
}

void advanceHoseAndFlow(Station& station) {
  StationState& s = station.state;
  DispenserState& d = station.dispenser;
  const VehicleTank& v = station.vehicle;
  const StationParameters& p = station.parameters;
  if (s.fillState != FillState::filling) {
    d.dispenserFlow = 0.0;
    return;
  }
  // The booster form moves the elapsed time and the mean ramp rate to the start of the step.
  const bool baseTiming = !station.form.booster;
  const bool direct = station.form.booster && s.boosterPhase == BoosterPhase::direct;
  if (baseTiming) d.fillElapsed += s.timeStep;
  if (direct) {
    // The hose temperature stays as it was: precooled after a cascade phase.
    d.dispenserFlow = s.directFlowPerDispenser;
    if (d.dispenserFlow > 0.0)
      d.hosePressure = valveUpstreamPressure(v.capacity, d.dispenserFlow, v.pressure, d.hoseTemperature);
  } else {
    d.hoseTemperature = p.precoolTemperature;
    if (!d.noBankAvailable) {
      d.hosePressure += rampPerStep(station);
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
  const double mass = p.dispenserCount * d.dispenserFlow * s.timeStep;
  s.dispensedTotal += mass;
  if (hasDispensingBank(d)) {
    LedgerEntry entry{Mover::dispenser, bankPlace(d.activeBankClass, d.activeBank), vehiclePlace(1), mass,
                      d.hoseEnthalpy};
    entry.dischargePressure = d.hosePressure;
    entry.dischargeTemperature = d.hoseTemperature;
    postEntry(station.ledger, entry);
  }
}

void advanceVehicle(Station& station) {
  StationState& s = station.state;
  const DispenserState& d = station.dispenser;
  VehicleTank& v = station.vehicle;
  const TankInflow hose{d.dispenserFlow, d.dispensingMassFlow, d.hoseEnthalpy, d.hoseDensity,
                        d.hoseViscosity};
  advanceFilledTank(*station.properties, station.vehicleWall, station.vehicleHeatTransfer, v, hose,
                    s.timeStep, s.ambientTemperature);
  s.vehicleSteps += 1;
  v.stateOfCharge = v.density / v.fullDensity * 100.0;
  std::vector<std::vector<double>>& dispensed = s.dispensedMass;
  const int hour = hourOfDay(s);
  if (hour < static_cast<int>(dispensed.size()) && s.vehicleInHour >= 0 &&
      s.vehicleInHour < static_cast<int>(dispensed[hour].size()))
    dispensed[hour][s.vehicleInHour] = v.mass - v.initialMass;
}

void checkFillEnd(Station& station) {
  StationState& s = station.state;
  const VehicleTank& v = station.vehicle;
  if (s.fillState == FillState::filling && v.stateOfCharge >= station.parameters.targetSoc - kSocTolerance) {
    endFill(station, FillEndReason::targetSoc);
    s.dispensedAtSocLimit += (v.mass - v.initialMass) * station.parameters.dispenserCount;
  } else if (s.fillState == FillState::filling) {
    if (const auto reason = fillLimitReached(station.parameters, station.dispenser, v))
      endFill(station, *reason);
  }
}

void clearShownFillValues(Station& station) {
  DispenserState& d = station.dispenser;
  VehicleTank& v = station.vehicle;
  d.hosePressure = 0.0;
  d.hoseTemperature = kShownIdleTemperature;
  v.pressure = 0.0;
  v.temperature = kShownIdleTemperature;
  v.stateOfCharge = 0.0;
  v.mass = 0.0;
  d.dispensingMassFlow = 0.0;
}

}  // namespace h2station

// The storage banks of one station: each vessel, its step-start copy, and the three pressure classes.
#pragma once

#include <array>
#include <vector>

#include "physics/tank_thermal.h"

namespace h2station {

inline constexpr int kHighPressure = 1;  // class codes, used everywhere a class is named
inline constexpr int kMediumPressure = 2;
inline constexpr int kLowPressure = 3;
inline constexpr double kFullMargin = 100000.0;      // Pa below nominal at which a bank counts as full
inline constexpr double kNoBankPressure = 100000.0;  // Pa, pressure of the no-bank entry 0
// The booster form has no HP banks; without trailer groups its HP class is named at these.
inline constexpr double kBoosterHpBankPressure = 1e8;  // Pa
inline constexpr double kBoosterHpBankVolume = 1.0;    // m³

// A bank's state as it was at the start of the current step.
struct BankSnapshot {
  double pressure = 0.0;        // Pa
  double temperature = 0.0;     // K
  double density = 0.0;         // kg/m³
  double mass = 0.0;            // kg
  double internalEnergy = 0.0;  // J/kg
  double enthalpy = 0.0;        // J/kg, pressure / density + internalEnergy
};

// Pressure, temperature and internal energy are those of the last thermal step (or of a full bank put in
// by a trailer swap) until the next thermal step.
struct StorageBank {
  double pressure = 0.0;        // Pa
  double temperature = 0.0;     // K
  double density = 0.0;         // kg/m³, mass / volume after a step
  double mass = 0.0;            // kg
  double internalEnergy = 0.0;  // J/kg
  BankSnapshot stepStart;
  double previousDensity = 0.0;  // kg/m³ with which the last thermal step ended
  // 1: may dispense, be a compressor source (and a target when not refilling while dispensing).
  int dispensingAvailable = 0;
  int refillAvailable = 0;  // 1: may be a compressor or feed target
  // This step's flows, summed from the ledger's entries by the bank step.
  double inflowMass = 0.0;    // kg
  double inflowEnergy = 0.0;  // J, each inflow's mass times the enthalpy it arrives with
  double outflowMass = 0.0;   // kg; it leaves with the bank's step-start enthalpy
};

struct BankClass {
  int code = 0;                        // 1 HP, 2 MP, 3 LP
  int count = 0;                       // banks 1..count
  int firstTank = 0;                   // the station's bank batch holds bank i as tank firstTank + i − 1
  double volume = 0.0;                 // m³ of each bank
  double minimumPressure = 0.0;        // Pa, lowest pressure from which the class dispenses
  double nominalPressure = 0.0;        // Pa, start pressure and refill pressure
  int dispensingEnabled = 0;           // 0/1
  double fullMass = 0.0;               // kg of a full bank at ambient temperature
  std::vector<StorageBank> banks;      // [0..count]; entry 0 is the no-bank entry
  std::vector<int> priorityOrder;      // [1..count]: bank numbers by ascending pressure
  std::vector<double> sortedPressure;  // [0..count], Pa
  std::vector<int> exchangeSet;        // [1..]: banks taken away by a trailer swap
  double groupMinimumPressure = 0.0;   // Pa, trailer-group form: lowest pressure of the active group
  double groupMaximumPressure = 0.0;   // Pa, trailer-group form: highest pressure of the active group
};

// Station-wide totals kept with the banks.
struct StorageTotals {
  double initialStoredMass = 0.0;  // kg in all banks at start
  double storedMass = 0.0;         // kg in all banks at the start of this step
  double storageLevel = 0.0;       // %, storedMass / initialStoredMass × 100
};

}  // namespace h2station

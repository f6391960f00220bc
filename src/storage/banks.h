// Storage banks: the cascade of vessels in three pressure classes, their per-step copy, their order by
// pressure, their availability flags and their per-step mass balance.
#pragma once

#include <array>
#include <vector>

#include "physics/tank_thermal.h"

namespace h2station {

struct Station;

inline constexpr int kHighPressure = 1;  // class codes, used everywhere a class is named
inline constexpr int kMediumPressure = 2;
inline constexpr int kLowPressure = 3;
inline constexpr double kFullMargin = 100000.0;      // Pa below nominal at which a bank counts as full
inline constexpr double kNoBankPressure = 100000.0;  // Pa, pressure of the no-bank entry 0

// A bank's state as it was at the start of the current step.
struct BankSnapshot {
  double pressure = 0.0;        // Pa
  double temperature = 0.0;     // K
  double density = 0.0;         // kg/m³
  double mass = 0.0;            // kg
  double internalEnergy = 0.0;  // J/kg
  double enthalpy = 0.0;        // J/kg, pressure / density + internalEnergy
};

struct StorageBank {
  double pressure = 0.0;        // Pa
  double temperature = 0.0;     // K
  double density = 0.0;         // kg/m³, mass / volume after a step
  double mass = 0.0;            // kg
  double internalEnergy = 0.0;  // J/kg
  BankSnapshot stepStart;
  double newTemperature = 0.0;     // K, result of the last thermal step
  double newPressure = 0.0;        // Pa
  double newInternalEnergy = 0.0;  // J/kg
  double previousDensity = 0.0;    // kg/m³ with which the last thermal step ended
  WallTemperatures wallTemperature{};
  // 1: may dispense, be a compressor source (and a target when not refilling while dispensing).
  int dispensingAvailable = 0;
  int refillAvailable = 0;  // 1: may be a compressor or feed target
};

struct BankClass {
  int code = 0;                        // 1 HP, 2 MP, 3 LP
  int count = 0;                       // banks 1..count
  double volume = 0.0;                 // m³ of each bank
  double minimumPressure = 0.0;        // Pa, lowest pressure from which the class dispenses
  double nominalPressure = 0.0;        // Pa, start pressure and refill pressure
  int dispensingEnabled = 0;           // 0/1
  double fullMass = 0.0;               // kg of a full bank at ambient temperature
  std::vector<StorageBank> banks;      // [0..count]; entry 0 is the no-bank entry
  std::vector<int> priorityOrder;      // [1..count]: bank numbers by ascending pressure
  std::vector<double> sortedPressure;  // [0..count], Pa
  std::vector<int> exchangeSet;        // [1..]: banks taken away by a trailer swap
  std::vector<char> placed;            // work list of the ordering
  double groupMinimumPressure = 0.0;   // Pa, trailer-group form: lowest pressure of the active group
  double groupMaximumPressure = 0.0;   // Pa, trailer-group form: highest pressure of the active group
};

// Station-wide totals kept with the banks.
struct StorageTotals {
  double initialStoredMass = 0.0;  // kg in all banks at start
  double storedMass = 0.0;         // kg in all banks at the start of this step
  double storageLevel = 0.0;       // %, storedMass / initialStoredMass × 100
};

// Sizes every class from the parameters and sets each bank to its start state; computes fullMass and
// initialStoredMass. Called once before the first step.
void initializeBanks(Station& station);

// Rebuilds priorityOrder and sortedPressure by ascending pressure; of equal pressures the higher bank
// number comes first. Start of every step, for HP, MP, LP.
void orderBanksByPressure(BankClass& bankClass);

// Copies every bank into its stepStart and sums storedMass and storageLevel (and, in the trailer-group
// form, the active group's pressure range). Every step, before the dispensing bank selection.
void takeStepStartSnapshot(Station& station);

// Makes every bank available again, except the banks a trailer swap has taken away.
void resetBankFlags(Station& station);

// Sets both availability flags of every bank of every class.
void setAllBankFlags(Station& station, int value);

// While a trailer swap is in progress, keeps the banks it has taken away unavailable.
void blockExchangedBanks(Station& station);

// Stops both compressors and makes the production, pipeline and LH2 pump feeds choose afresh.
void dropRefillsAndFeeds(Station& station);

// A bank is full when its pressure exceeds its class's nominal pressure less 0.1 MPa.
inline bool isFull(const BankClass& bankClass, int bank) {
  return bankClass.banks[bank].pressure > bankClass.nominalPressure - kFullMargin;
}

// Whether the availability flags let `bank` be taken as a compressor or feed target besides its
// refillAvailable flag: any bank when refilling while dispensing, else only a bank free to dispense.
bool targetFlagsAllow(const Station& station, const StorageBank& bank);

// Takes `bank` as a compressor or feed target: it is no longer refillable and, unless the station
// refills while dispensing, no longer free to dispense.
void reserveAsTarget(const Station& station, StorageBank& bank);

// The bank's state as the copy at the start of a step.
BankSnapshot snapshotOf(const StorageBank& bank);

// Puts a full bank at nominal pressure and ambient temperature in place of `bank` (trailer swaps).
// Returns the mass it holds.
double replaceWithFullBank(Station& station, BankClass& bankClass, int bank);

// Mass balance and thermal step of every bank, HP, then MP, then LP, from the flows decided this step.
void advanceBanks(Station& station);

}  // namespace h2station

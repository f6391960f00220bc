// The dispenser of one station: hose, flow and the bank it draws from.
#pragma once

#include <limits>

namespace h2station {

inline constexpr double kShownIdleTemperature = 273.15;  // K shown for the hose and vehicle between fills

// One row of a fill protocol's table: the ramp rate and end pressure of a fill at an ambient temperature.
struct FillProtocolRow {
  double ambientTemperature;  // K
  double rampRate;            // Pa/s
  double endPressure;         // Pa
};

struct DispenserState {
  int activeBankClass = 0;          // 0 none, 1 HP, 2 MP, 3 LP
  int activeBank = 0;               // 0 none
  double activeBankPressure = 0.0;  // Pa after the dispensing bank's latest thermal step
  double activeClassMinimum = 0.0;  // Pa
  double hosePressure = 0.0;        // Pa, the ramped set point
  double hoseTemperature = 0.0;     // K
  double hoseDensity = 0.0;         // kg/m³
  double hoseInternalEnergy = 0.0;  // J/kg
  double hoseEnthalpy = 0.0;        // J/kg
  double hoseViscosity = 0.0;       // Pa·s
  double dispenserFlow = 0.0;       // kg/s of one dispenser this step
  double dispensingMassFlow = 0.0;  // kg/s, mean since the last time-series row
  bool noBankAvailable = false;     // this step's search found no bank
  bool cascadeExhausted = false;    // a search has failed since the vehicle was connected
  bool newVehicle = false;          // 1 only in the step of connection
  double fillElapsed = 0.0;         // s since connection
  double averageRampRate = 0.0;     // Pa/s since connection
  double rampRate = 0.0;            // Pa/s of this fill's hose set point, from its protocol
  double endPressure = std::numeric_limits<double>::infinity();  // Pa at which this fill ends
};

}  // namespace h2station

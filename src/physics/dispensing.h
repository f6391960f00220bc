// Dispensing: the vehicle connection, the choice of the dispensing bank in cascade, the hose pressure
// ramp, the valve flow, the vehicle's mass and thermal step and the end of a fill. The station's
// dispensers work in step and are modelled by one.
#pragma once

#include "physics/tank_thermal.h"

namespace h2station {

struct Station;

// The valve equation of the dispenser.
inline constexpr double kValveCoefficient = 2930.0;
inline constexpr double kFlowCoefficientPerKg = 0.01;            // per kg of vehicle tank capacity
inline constexpr double kSpecificGravity = 0.06896265560165975;  // hydrogen against air, 0.0831 / 1.205
inline constexpr double kNormalDensity = 0.0831;                 // kg/m³ at normal conditions
inline constexpr double kValvePressureScale = 1e-12;             // Pa² to MPa²

inline constexpr double kShownIdleTemperature = 273.15;  // K shown for the hose and vehicle between fills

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
  int noBankAvailable = 0;          // this step's search found no bank
  int cascadeExhausted = 0;         // a search has failed since the vehicle was connected
  int newVehicle = 0;               // 1 only in the step of connection
  double fillElapsed = 0.0;         // s since connection
  double averageRampRate = 0.0;     // MPa/min since connection
};

// Mass flow, kg/s, of one dispenser through the valve from the upstream to the downstream pressure (Pa)
// for gas at `temperature` (K); `capacity` is the vehicle tank's, kg.
double valveFlow(double capacity, double upstreamPressure, double downstreamPressure, double temperature);

// The rise of the hose pressure set point in one step at the ramp rate, Pa.
double rampPerStep(const Station& station);

// Mean ramp rate since connection, MPa/min, from the hose pressure and the elapsed fill time.
double averageRampRate(const DispenserState& dispenser, const VehicleTank& vehicle);

// Connects the arriving vehicle holding `initialMass` kg at ambient temperature.
void connectVehicle(Station& station, double initialMass);

// Ends a fill that the banks can no longer ramp once its nominal time is over.
void checkFillAbort(Station& station);

// Keeps, changes or (between fills) releases the dispensing bank: the lowest-pressure usable bank of
// the lowest usable class, LP first.
void selectDispensingBank(Station& station);

// Hose pressure ramp, hose state and dispenser flow of the step.
void advanceHoseAndFlow(Station& station);

// Mass, heat transfer and thermal step of the vehicle tank.
void advanceVehicle(Station& station);

// Ends the fill at the state-of-charge target and counts its mass.
void checkFillEnd(Station& station);

// The hose and vehicle values shown between fills.
void clearShownFillValues(Station& station);

}  // namespace h2station

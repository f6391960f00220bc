// The fill laboratory: one tank filled from an inlet, step by step, with the filled tank's step the
// station takes for its vehicle (the same coefficient, mass balance and thermal step), at any time step.
// The inlet gives either a mass-flow history or a pressure ramp that the tank follows; after the inlet
// stops, the gas goes on exchanging heat with the wall until the end of the run.
#pragma once

#include <string>
#include <vector>

#include "physics/filled_tank.h"
#include "physics/property_tables.h"
#include "physics/tank_domain.h"

namespace h2station {

inline constexpr double kShortestFillStep = 0.001;  // s
inline constexpr double kLongestFillStep = 10.0;    // s
inline constexpr int kMostFillSteps = 2000000;      // steps of one fill run

// What flows in or out. A mass-flow history is linear between its points, holds its first value before
// the first point and is zero after the last; each step takes its value at the step's middle. The
// entering gas has the inlet temperature at the history's pressure where it gives one, else at the
// tank's pressure at the start of the step.
//
// An outlet's history empties the tank: the gas leaves with the tank's own enthalpy at the start of the
// step, and makes no jet. An outlet through an orifice (a history without points) takes, each step, the
// discharge coefficient times the orifice's area times the isentropic nozzle's mass flux from the tank's
// state at the start of the step into the back pressure (physics/orifice.h). Either stops for good once
// it would take the tank below kLeastOutletShare of its start mass.
//
// A ramp raises the tank's pressure from its start at a fixed rate to the end pressure, as a controlled
// fill does: each step takes the mass with which the step ends at the ramp's pressure, found by a
// secant iteration on the step's mass, each trial a whole step of the tank. The gas enters as a
// dispenser's hose gives it, at the inlet temperature (measured at the dispenser's outlet) and the
// ramp's pressure of the step. Once the tank has reached the end pressure the inlet closes.
inline constexpr double kLeastOutletShare = 0.02;  // of the start mass, kept in a tank being emptied

struct FillInlet {
  bool ramp = false;
  bool outlet = false;            // the history's flows leave the tank
  std::vector<double> times;      // s, increasing
  std::vector<double> massFlows;  // kg/s at those times, at least 0
  std::vector<double> pressures;  // Pa at those times; empty: the tank's pressure
  double orificeArea = 0.0;       // m², the discharge coefficient times an outlet orifice's area
  double backPressure = 0.0;      // Pa, downstream of the orifice
  double rampRate = 0.0;          // Pa/s
  double endPressure = 0.0;       // Pa
  double temperature = 0.0;       // K of the entering gas
};

struct FillCase {
  TankDesign tank;
  double startPressure = 0.0;       // Pa
  double startTemperature = 0.0;    // K of the gas and the wall
  double ambientTemperature = 0.0;  // K
  FillInlet inlet;
  double timeStep = 0.1;  // s
  double endTime = 0.0;   // s
};

// The state at the end of one step (the first row: the start).
struct FillRow {
  double time;                     // s
  double pressure;                 // Pa
  double gasTemperature;           // K
  double mass;                     // kg
  double massFlow;                 // kg/s over the step
  double innerWallTemperature;     // K
  double outerWallTemperature;     // K
  double heatTransferCoefficient;  // W/(m²·K), gas side, of the step
};

struct FillSummary {
  double startMass = 0.0;             // kg
  double peakGasTemperature = 0.0;    // K
  double peakTime = 0.0;              // s
  double finalGasTemperature = 0.0;   // K
  double finalPressure = 0.0;         // Pa
  double finalMass = 0.0;             // kg
  double troughGasTemperature = 0.0;  // K, the lowest of the run
  double troughTime = 0.0;            // s
  double inletEnd = 0.0;              // s, when the inlet or outlet stopped for good (NaN: it never did)
  double timeToEndPressure = 0.0;     // s, when a ramp reached its end pressure (NaN: it did not)
};

// The first step whose tank state left the physical domain (physics/tank_domain.h); the fill stops there.
struct FillFault {
  bool found = false;
  bool outlet = false;  // the tank was being emptied
  double time = 0.0;    // s
  TankQuantity quantity = TankQuantity::mass;
  double value = 0.0;  // kg, Pa or K
};

struct FillRun {
  std::vector<FillRow> rows;  // one per step, after the start, up to a fault's step
  FillSummary summary;
  FillFault fault;
};

// The one line of a fill stopped by its fault: the time and the quantity, and what to look at.
std::string fillFaultMessage(const FillFault& fault);

// Runs the fill or discharge of `fill`, which its reader has checked, with the property tables `properties`.
FillRun runFill(const HydrogenProperties& properties, const FillCase& fill);

}  // namespace h2station

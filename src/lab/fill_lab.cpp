/*
 * Marches one tank through a filling or emptying at a fixed time step and records a row after each
 * step. runFill sets the start state and then chooses, step by step, between the mass-flow
 * history, the pressure ramp and, once the inlet has closed for good, a step without flow. These
 * paths all end in advanceFilledTank, which changes the tank in place, so the ramp, which has to
 * try several flows, works on copies. After the loop the summary is drawn from the recorded rows
 * and the final tank.
 */
#include "lab/fill_lab.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

#include "base/text_input.h"
#include "physics/heat_transfer.h"
#include "physics/property_lookups.h"

namespace h2station {
namespace {

// A NaN equals nothing, itself included, so a reader of the summary has to test for it with
// std::isnan.
constexpr double kNotReached = std::numeric_limits<double>::quiet_NaN();
// At 70 MPa this is 0.07 Pa. runFill closes the ramp with the same tolerance, so a step accepted
// here at the end pressure also counts as having reached it.
constexpr double kRampPressureTolerance = 1e-9;  // of the ramp's pressure
constexpr int kMostRampTrials = 100;             // whole steps tried for the mass of one ramp step

// The entering gas at a pressure and temperature, as the station's hose takes it.
struct EnteringGas {
  double enthalpy;   // J/kg
  double density;    // kg/m³
  double viscosity;  // Pa·s
};

EnteringGas enteringGasAt(const HydrogenProperties& properties, double pressure, double temperature) {
  const double density = densityAt(properties.tables, pressure, temperature);
  const double internalEnergy = internalEnergyAt(properties.tables, pressure, temperature);
  return {pressure / density + internalEnergy, density,
          viscosityAt(properties.builtin, pressure, temperature)};
}

// The value of a history at time `t`: linear between its points, the first value before them.
double historyAt(const std::vector<double>& times, const std::vector<double>& values, double t) {
  // The two returns leave `t` strictly inside the history, so the index found below is at least 1
  // and its interval has a positive length even where times repeat. With 0 and 0.05 kg/s at 0 and
  // 10 s, t = 4 s gives a share of 0.4 and so 0.02 kg/s. The history needs at least one point.
  if (t <= times.front()) return values.front();
  if (t >= times.back()) return values.back();
  const auto after = std::upper_bound(times.begin(), times.end(), t);
  const std::size_t i = static_cast<std::size_t>(after - times.begin());
  const double share = (t - times[i - 1]) / (times[i] - times[i - 1]);
  return values[i - 1] + (values[i] - values[i - 1]) * share;
}

// Everything a step of the fill needs besides the tank.
struct FillStepper {
  // Both references are borrowed: the properties and the case must outlive the stepper.
  const HydrogenProperties& properties;
  const FillCase& fill;
  // Built for the case's time step, so each step has to use that same step length.
  WallConduction conduction;

  // One step of `tank` taking `massFlow` of `gas`; returns the step's coefficient.
  double step(FilledTank& tank, double massFlow, const EnteringGas& gas) const {
    // The flow is passed twice, as the tank's gain and as the entering jet; an outlet passes a
    // negative gain and a zero jet instead.
    const TankInflow inflow{massFlow, massFlow, gas.enthalpy, gas.density, gas.viscosity};
    return advanceFilledTank(properties, conduction, fill.tank.heatTransfer, tank, inflow, fill.timeStep,
                             fill.ambientTemperature);
  }
};

struct StepOutcome {
  double massFlow;       // kg/s
  double h;              // W/(m²·K)
  bool emptied = false;  // an outlet stopped: the tank is as empty as an outlet may leave it
};

// A step of the mass-flow history ending at `time`; an outlet's takes nothing, and says the tank is
// emptied, where its flow would leave less than kLeastOutletShare of `startMass`.
StepOutcome historyStep(const FillStepper& stepper, FilledTank& tank, double time, double startMass) {
  const FillInlet& inlet = stepper.fill.inlet;
  const double middle = time - 0.5 * stepper.fill.timeStep;
  // historyAt would hold the last value after the last point, so the zero flow there has to be
  // chosen here. The step from 0.2 to 0.3 s is judged at 0.25 s.
  const double massFlow = middle > inlet.times.back() ? 0.0 : historyAt(inlet.times, inlet.massFlows, middle);
  if (inlet.outlet) {
    const double dt = stepper.fill.timeStep;
    // With a start mass of 5 kg the floor is 0.1 kg: a tank at 0.1005 kg losing 0.01 kg/s for 0.1
    // s would hold 0.0995 kg, so the step takes nothing and reports the tank emptied.
    const bool emptied = massFlow > 0.0 && tank.mass - massFlow * dt < kLeastOutletShare * startMass;
    const double outflow = emptied ? 0.0 : massFlow;
    // The leaving gas is described before the tank advances, so its enthalpy, internal energy plus
    // pressure over density, is that of the step's start.
    const TankInflow flow{-outflow, 0.0, tank.internalEnergy + tank.pressure / tank.density, tank.density,
                          viscosityAt(stepper.properties.builtin, tank.pressure, tank.temperature)};
    return {-outflow,
            advanceFilledTank(stepper.properties, stepper.conduction, stepper.fill.tank.heatTransfer, tank,
                              flow, dt, stepper.fill.ambientTemperature),
            emptied};
  }
  const double pressure =
      inlet.pressures.empty() ? tank.pressure : historyAt(inlet.times, inlet.pressures, middle);
  const EnteringGas gas = enteringGasAt(stepper.properties, pressure, inlet.temperature);
  return {massFlow, stepper.step(tank, massFlow, gas)};
}

// A step of the ramp towards `target`: the mass flow with which the step ends at that pressure, by the
// Illinois form of the secant iteration between a flow that ends below it and one that ends above.
StepOutcome rampStep(const FillStepper& stepper, FilledTank& tank, double target) {
  const EnteringGas gas = enteringGasAt(stepper.properties, target, stepper.fill.inlet.temperature);
  // Each trial starts again from the untouched `tank` and leaves its result in `after`; the
  // residual is negative when the step ends below the target.
  const auto trial = [&](double massFlow, FilledTank& after) {
    after = tank;
    const double h = stepper.step(after, massFlow, gas);
    return std::pair{after.pressure - target, h};
  };
  FilledTank low = tank, high = tank;
  auto [lowResidual, lowH] = trial(0.0, low);
  // Even without inflow the step ends at or above the target, for example because the wall warms
  // the gas. The ramp never takes gas out, so this step stands.
  if (lowResidual >= 0.0) {
    tank = low;
    return {0.0, lowH};
  }
  const double dt = stepper.fill.timeStep;
  double lowFlow = 0.0;
  // First guess for the upper flow: the mass that would give the target pressure at the present
  // temperature. A rise from 20 to 20.2 kg/m³ in 0.1 m³ over 0.1 s gives 0.2 kg/s. The small floor
  // keeps the flow positive, so that doubling can raise it.
  double highFlow = std::max(
      (densityAt(stepper.properties.tables, target, tank.temperature) - tank.density) * tank.volume / dt,
      1e-9);
  auto [highResidual, highH] = trial(highFlow, high);
  // A flow that still ends below the target becomes the new lower end, which narrows the bracket
  // while the upper end is searched for.
  for (int doubling = 0; highResidual < 0.0 && doubling < 60; ++doubling) {
    lowFlow = highFlow;
    lowResidual = highResidual;
    highFlow *= 2.0;
    std::tie(highResidual, highH) = trial(highFlow, high);
  }
  const double tolerance = kRampPressureTolerance * target;
  FilledTank next = tank;
  // Points at the tank state that belongs to `flow` and `h`. It starts at `high` because the loop
  // does not run at all if the upper flow already meets the tolerance.
  const FilledTank* latest = &high;
  double flow = highFlow, h = highH, residual = highResidual;
  int side = 0;  // the side kept in the last trial: kept twice, the other side's residual is halved
  for (int k = 0; k < kMostRampTrials && std::fabs(residual) > tolerance; ++k) {
    // Where the straight line through both ends crosses zero: 0 kg/s ending 200 Pa below and 0.04
    // kg/s ending 600 Pa above give 0.01 kg/s.
    flow = (lowFlow * highResidual - highFlow * lowResidual) / (highResidual - lowResidual);
    std::tie(residual, h) = trial(flow, next);
    latest = &next;
    if (residual < 0.0) {
      lowFlow = flow;
      lowResidual = residual;
      // Only the weight of the end that stayed put is halved, not its flow. This pulls the next
      // trial towards that end, where a plain secant could creep in from one side.
      if (side == -1) highResidual *= 0.5;
      side = -1;
    } else {
      highFlow = flow;
      highResidual = residual;
      if (side == 1) lowResidual *= 0.5;
      side = 1;
    }
  }
  // State, flow and coefficient all come from the last trial, also when the trial limit ended the
  // loop.
  tank = *latest;
  return {flow, h};
}

}  // namespace

FillRun runFill(const HydrogenProperties& properties, const FillCase& fill) {
  FillStepper stepper{properties, fill, designWallConduction(fill.tank, fill.timeStep)};
  FilledTank tank;
  tank.volume = fill.tank.volume;
  tank.innerArea = fill.tank.innerArea;
  tank.temperature = fill.startTemperature;
  tank.pressure = fill.startPressure;
  tank.density = densityAt(properties.tables, fill.startPressure, fill.startTemperature);
  // The start has no earlier step, so the previous density is set to the present one.
  tank.previousDensity = tank.density;
  tank.mass = tank.density * tank.volume;
  tank.internalEnergy = internalEnergyAt(properties.tables, fill.startPressure, fill.startTemperature);
  tank.wallTemperature.fill(fill.startTemperature);

  const FillInlet& inlet = fill.inlet;
  const int outer = stepper.conduction.nodes - 1;
  // Reads the tank by reference, so a row shows the state at the moment of the call and has to be
  // made after the step.
  const auto row = [&](double time, double massFlow, double h) {
    return FillRow{time,
                   tank.pressure,
                   tank.temperature,
                   tank.mass,
                   massFlow,
                   tank.wallTemperature[0],
                   tank.wallTemperature[outer],
                   h};
  };
  // Serves the start row's coefficient and, later, the steps after the inlet has closed, where its
  // mass flow is zero.
  const EnteringGas startGas =
      enteringGasAt(properties, tank.pressure, inlet.outlet ? fill.startTemperature : inlet.temperature);
  const double startH = fillHeatTransferCoefficient(properties.builtin, fill.tank.heatTransfer, tank.pressure,
                                                    tank.temperature, tank.density, tank.wallTemperature[0],
                                                    startGas.density, startGas.viscosity, 0.0);
  FillRun run;
  // The small subtraction keeps a rounding excess from adding a step: 10.0000000001 gives 10
  // steps. A true fraction rounds up, so 10.5 gives 11 and the last step ends after endTime.
  const int steps = static_cast<int>(std::ceil(fill.endTime / fill.timeStep - 1e-9));
  run.rows.reserve(static_cast<std::size_t>(steps) + 1);
  run.rows.push_back(row(0.0, 0.0, startH));
  FillSummary& summary = run.summary;
  summary.startMass = tank.mass;
  summary.inletEnd = kNotReached;
  summary.timeToEndPressure = kNotReached;
  // A history's end is known in advance; an outlet that empties the tank sooner overwrites it
  // below.
  if (!inlet.ramp && inlet.times.back() <= fill.endTime) summary.inletEnd = inlet.times.back();
  bool inletOpen = true;
  for (int k = 1; k <= steps; ++k) {
    // Multiplied rather than summed, so rounding does not build up over many steps.
    const double time = k * fill.timeStep;
    StepOutcome outcome{0.0, 0.0};
    if (!inlet.ramp && inletOpen) {
      outcome = historyStep(stepper, tank, time, summary.startMass);
      if (outcome.emptied) {
        inletOpen = false;
        summary.inletEnd = time;
      }
    } else if (inletOpen) {
      // From 2 MPa at 0.2 MPa/s towards 70 MPa, the target is 4 MPa at 10 s and is capped from 340
      // s on. The cap returns endPressure itself, which makes the exact comparison below valid.
      const double target = std::min(fill.startPressure + inlet.rampRate * time, inlet.endPressure);
      outcome = rampStep(stepper, tank, target);
      if (target == inlet.endPressure &&
          tank.pressure >= inlet.endPressure * (1.0 - kRampPressureTolerance)) {
        inletOpen = false;
        summary.timeToEndPressure = time;
        summary.inletEnd = time;
      }
    } else {
      outcome = {0.0, stepper.step(tank, 0.0, startGas)};
    }
    // Recorded before the domain check, so the step that left the domain is the last row and
    // counts in the peak and trough.
    run.rows.push_back(row(time, outcome.massFlow, outcome.h));
    FillFault& fault = run.fault;
    if (outsideTankDomain(tank.mass, tank.pressure, tank.temperature, fault.quantity, fault.value)) {
      fault.found = true;
      fault.time = time;
      break;
    }
  }
  // The start row guarantees an element; of equal temperatures the earliest is taken.
  const auto peak = std::max_element(
      run.rows.begin(), run.rows.end(),
      [](const FillRow& a, const FillRow& b) { return a.gasTemperature < b.gasTemperature; });
  summary.peakGasTemperature = peak->gasTemperature;
  summary.peakTime = peak->time;
  const auto trough = std::min_element(
      run.rows.begin(), run.rows.end(),
      [](const FillRow& a, const FillRow& b) { return a.gasTemperature < b.gasTemperature; });
  summary.troughGasTemperature = trough->gasTemperature;
  summary.troughTime = trough->time;
  summary.finalGasTemperature = tank.temperature;
  summary.finalPressure = tank.pressure;
  summary.finalMass = tank.mass;
  return run;
}

std::string fillFaultMessage(const FillFault& fault) {
  return "The fill left its physical domain at " + numberInMessage(fault.time) + " s: the tank's " +
         tankQuantityText(fault.quantity, fault.value) +
         ". Its flow moves more than the tank can take in a step, or takes its gas beyond the tables (see "
         "the flow's unit, kg/s, the tank's size and the ramp); the fill was stopped.";
}

}  // namespace h2station

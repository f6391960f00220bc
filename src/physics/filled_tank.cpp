/*
 * Steps gas tanks during a fill, each as one lumped gas volume inside a conducting wall. A step
 * takes the gas-side coefficient from the state the last step left, moves mass and density, then
 * solves the thermal step for temperature, pressure and internal energy. A tank can be stepped
 * alone, or several can be queued in a batch and solved together; both paths share the helpers for
 * inflow, thermal input and result. A batch has to be reserved before tanks are added, and
 * stepping it empties it.
 */
#include "physics/filled_tank.h"

#include <numbers>

namespace h2station {

double cylinderVolume(double innerDiameter, double innerLength) {
  return std::numbers::pi * innerDiameter * innerDiameter / 4.0 * innerLength;
}

double cylinderInnerArea(double innerDiameter, double innerLength) {
  // The side wall plus two end discs of πd²/4 each, hence πd²/2.
  return std::numbers::pi * innerDiameter * innerLength +
         std::numbers::pi * innerDiameter * innerDiameter / 2.0;
}

double vehicleInnerArea(double capacity, double ratedCapacity, double innerDiameter,
                        std::optional<double> innerLength) {
  // The length describes the rated tank alone, so the match is exact; a 5 kg tank against a 6 kg
  // rating gets 5 · 0.25 = 1.25 m².
  if (innerLength && capacity == ratedCapacity) return cylinderInnerArea(innerDiameter, *innerLength);
  return capacity * 2.5 * 0.1;  // 0.25 m² per kg of capacity
}

WallConduction designWallConduction(const TankDesign& design, double timeStep) {
  // The time step is built into the system, so it has to equal the one the tanks are later
  // advanced by.
  return buildWallConduction(buildWallMesh(design.layers), design.heatTransfer.innerDiameter, timeStep,
                             design.outerHeatTransfer);
}

namespace {

TankThermalInput thermalInputOf(const FilledTank& tank, double heatTransferCoefficient, double inletEnthalpy,
                                double ambientTemperature) {
  // Needs the density already moved: its rise times the volume is the mass gained, so 20.0 to 20.1
  // kg/m³ in 0.1 m³ carries in 0.01 kg times the inlet enthalpy.
  return {tank.density,
          tank.previousDensity,
          tank.temperature,
          tank.internalEnergy,
          (tank.density - tank.previousDensity) * tank.volume * inletEnthalpy,
          heatTransferCoefficient,
          tank.innerArea,
          tank.volume,
          ambientTemperature};
}

void takeThermalResult(FilledTank& tank, const TankThermalResult& result) {
  tank.temperature = result.temperature;
  tank.pressure = result.pressure;
  tank.internalEnergy = result.internalEnergy;
}

// The part of a step before the thermal step: the gas-side coefficient from the state the last step
// left and the inflow, then the mass the inflow brings. Returns the coefficient, W/(m²·K).
double moveInflow(const HydrogenProperties& properties, const FillHeatTransfer& shape, FilledTank& tank,
                  const TankInflow& inflow, double timeStep) {
  const double mass = tank.mass + inflow.massFlow * timeStep;
  const double density = mass / tank.volume;
  // Computed before any field is overwritten, since it reads the density of the last step; the jet
  // has its own flow, apart from the one that adds mass.
  const double h = fillHeatTransferCoefficient(properties.builtin, shape, tank.pressure, tank.temperature,
                                               tank.density, tank.wallTemperature[0], inflow.density,
                                               inflow.viscosity, inflow.jetMassFlow);
  tank.mass = mass;
  tank.previousTemperature = tank.temperature;
  tank.previousPressure = tank.pressure;
  // Saved before the new density replaces it, or the thermal input would see no mass gained.
  tank.previousDensity = tank.density;
  tank.density = density;
  return h;
}

}  // namespace

void advanceFilledTankThermalState(const PropertyTables& tables, const WallConduction& conduction,
                                   FilledTank& tank, double heatTransferCoefficient, double inletEnthalpy,
                                   double ambientTemperature) {
  const TankThermalInput input =
      thermalInputOf(tank, heatTransferCoefficient, inletEnthalpy, ambientTemperature);
  takeThermalResult(tank, advanceTankThermalState(tables, conduction, input, tank.wallTemperature));
}

double advanceFilledTank(const HydrogenProperties& properties, const WallConduction& conduction,
                         const FillHeatTransfer& shape, FilledTank& tank, const TankInflow& inflow,
                         double timeStep, double ambientTemperature) {
  const double h = moveInflow(properties, shape, tank, inflow, timeStep);
  advanceFilledTankThermalState(properties.tables, conduction, tank, h, inflow.enthalpy, ambientTemperature);
  return h;
}

void reserveFilledTankBatch(FilledTankBatch& batch, int tanks, int nodes) {
  reserveTankThermalBatch(batch.thermal, tanks, nodes);
  batch.tanks.clear();
  batch.tanks.reserve(static_cast<std::size_t>(tanks));
  batch.inflows.clear();
  batch.inflows.reserve(static_cast<std::size_t>(tanks));
}

void addFilledTank(FilledTankBatch& batch, FilledTank& tank, const TankInflow& inflow) {
  if (batch.tanks.size() == batch.tanks.capacity()) return;  // never: room for every tank of a step
  // The batch keeps the address, so the tank has to stay in place until the batch is stepped.
  batch.tanks.push_back(&tank);
  batch.inflows.push_back(inflow);
}

void advanceFilledTanks(const HydrogenProperties& properties, const WallConduction& conduction,
                        const FillHeatTransfer& shape, FilledTankBatch& batch, double timeStep,
                        double ambientTemperature) {
  const int count = static_cast<int>(batch.tanks.size());
  if (count > 0) {
    TankThermalBatch& thermal = batch.thermal;
    layoutTankThermalBatch(thermal, count);
    for (int i = 0; i < count; ++i) {
      FilledTank& tank = *batch.tanks[i];
      const double h = moveInflow(properties, shape, tank, batch.inflows[i], timeStep);
      // Built after moveInflow, whose density change and coefficient it uses.
      thermal.inputs[i] = thermalInputOf(tank, h, batch.inflows[i].enthalpy, ambientTemperature);
      setWall(thermal, i, tank.wallTemperature);
    }
    advanceTankThermalStates(properties.tables, conduction, thermal);
    for (int i = 0; i < count; ++i) {
      FilledTank& tank = *batch.tanks[i];
      takeThermalResult(tank, thermal.results[i]);
      // The batch solves on its own copy of the walls, so each node is copied back for the next
      // step's coefficient.
      for (int node = 0; node < thermal.nodes; ++node)
        tank.wallTemperature[node] = wallNode(thermal, i, node);
    }
  }
  // Clearing keeps the reserved capacity, so the next step can add tanks without allocating.
  batch.tanks.clear();
  batch.inflows.clear();
}

}  // namespace h2station

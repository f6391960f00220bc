#include "physics/filled_tank.h"

#include <numbers>

namespace h2station {

double cylinderVolume(double innerDiameter, double innerLength) {
  return std::numbers::pi * innerDiameter * innerDiameter / 4.0 * innerLength;
}

double cylinderInnerArea(double innerDiameter, double innerLength) {
  return std::numbers::pi * innerDiameter * innerLength +
         std::numbers::pi * innerDiameter * innerDiameter / 2.0;
}

WallConduction designWallConduction(const TankDesign& design, double timeStep) {
  return buildWallConduction(buildWallMesh(design.layers), design.heatTransfer.innerDiameter, timeStep,
                             design.outerHeatTransfer);
}

void advanceFilledTankThermalState(const PropertyTables& tables, const WallConduction& conduction,
                                   FilledTank& tank, double heatTransferCoefficient, double inletEnthalpy,
                                   double ambientTemperature) {
  const TankThermalInput input{tank.density,
                               tank.previousDensity,
                               tank.temperature,
                               tank.internalEnergy,
                               (tank.density - tank.previousDensity) * tank.volume * inletEnthalpy,
                               heatTransferCoefficient,
                               tank.innerArea,
                               tank.volume,
                               ambientTemperature};
  const TankThermalResult result = advanceTankThermalState(tables, conduction, input, tank.wallTemperature);
  tank.temperature = result.temperature;
  tank.pressure = result.pressure;
  tank.internalEnergy = result.internalEnergy;
}

double advanceFilledTank(const HydrogenProperties& properties, const WallConduction& conduction,
                         const FillHeatTransfer& shape, FilledTank& tank, const TankInflow& inflow,
                         double timeStep, double ambientTemperature) {
  const double mass = tank.mass + inflow.massFlow * timeStep;
  const double density = mass / tank.volume;
  const double h = fillHeatTransferCoefficient(properties.builtin, shape, tank.pressure, tank.temperature,
                                               tank.density, tank.wallTemperature[0], inflow.density,
                                               inflow.viscosity, inflow.jetMassFlow);
  tank.mass = mass;
  tank.previousTemperature = tank.temperature;
  tank.previousPressure = tank.pressure;
  tank.previousDensity = tank.density;
  tank.density = density;
  advanceFilledTankThermalState(properties.tables, conduction, tank, h, inflow.enthalpy, ambientTemperature);
  return h;
}

}  // namespace h2station

#include "physics/heat_transfer.h"

#include <cmath>

#include "physics/property_lookups.h"

namespace h2station {
namespace {

constexpr double kGravity = 9.81;                 // m/s²
constexpr double kWallGasDifferenceOffset = 0.1;  // K, keeps the coefficient positive at equal temperatures

double wallGasDifference(double innerWallTemperature, double temperature) {
  return std::fabs(innerWallTemperature - temperature) + kWallGasDifferenceOffset;
}

}  // namespace

GasTransportProperties transportPropertiesAt(const BuiltinPropertyTables& builtin, double pressure,
                                             double temperature) {
  const BuiltinPlace place = builtinPlace(pressure, temperature);
  return {viscosityAt(builtin, place), heatCapacityAt(builtin, place), conductivityAt(builtin, place),
          expansionAt(builtin, place)};
}

double naturalConvectionNusselt(const GasTransportProperties& gas, double diameter, double density,
                                double temperatureDifference) {
  const double prandtl = gas.viscosity * gas.heatCapacity / gas.conductivity;
  const double grashof = kGravity * gas.expansion * temperatureDifference * diameter * diameter * diameter *
                         density * density / (gas.viscosity * gas.viscosity);
  return 0.104 * std::pow(grashof * prandtl, 0.352);
}

double bankHeatTransferCoefficient(const BuiltinPropertyTables& builtin, double pressure, double temperature,
                                   double density, double innerWallTemperature) {
  const GasTransportProperties gas = transportPropertiesAt(builtin, pressure, temperature);
  const double nusselt = naturalConvectionNusselt(gas, kBankInnerDiameter, density,
                                                  wallGasDifference(innerWallTemperature, temperature));
  return nusselt * gas.conductivity / kBankInnerDiameter;
}

double vehicleHeatTransferCoefficient(const BuiltinPropertyTables& builtin, double pressure,
                                      double temperature, double density, double innerWallTemperature,
                                      double hoseDensity, double hoseViscosity, double massFlow) {
  const GasTransportProperties gas = transportPropertiesAt(builtin, pressure, temperature);
  const double velocity = massFlow / (hoseDensity * kVehicleInletArea);
  const double reynolds = hoseDensity * velocity * kVehicleInletBore / hoseViscosity;
  const double forced = 0.17 * std::pow(reynolds, 0.67);
  const double natural = naturalConvectionNusselt(gas, kVehicleInnerDiameter, density,
                                                  wallGasDifference(innerWallTemperature, temperature));
  const double nusselt = std::pow(std::pow(forced, 4) + std::pow(natural, 4), 0.25);
  return nusselt * gas.conductivity / kVehicleInnerDiameter;
}

}  // namespace h2station

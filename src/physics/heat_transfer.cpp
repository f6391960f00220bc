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
  return {viscosityAt(builtin, pressure, temperature), heatCapacityAt(builtin, pressure, temperature),
          conductivityAt(builtin, pressure, temperature)};
}

double naturalConvectionNusselt(const BuiltinPropertyTables& builtin, double pressure, double temperature,
                                double diameter, double density, double temperatureDifference,
                                double viscosity, double heatCapacity, double conductivity) {
  const double expansion = expansionAt(builtin, pressure, temperature);
  const double prandtl = viscosity * heatCapacity / conductivity;
  const double grashof = kGravity * expansion * temperatureDifference * diameter * diameter * diameter *
                         density * density / (viscosity * viscosity);
  return 0.104 * std::pow(grashof * prandtl, 0.352);
}

double bankHeatTransferCoefficient(const BuiltinPropertyTables& builtin, double pressure, double temperature,
                                   double density, double innerWallTemperature) {
  const GasTransportProperties gas = transportPropertiesAt(builtin, pressure, temperature);
  const double nusselt = naturalConvectionNusselt(builtin, pressure, temperature, kBankInnerDiameter, density,
                                                  wallGasDifference(innerWallTemperature, temperature),
                                                  gas.viscosity, gas.heatCapacity, gas.conductivity);
  return nusselt * gas.conductivity / kBankInnerDiameter;
}

double vehicleHeatTransferCoefficient(const BuiltinPropertyTables& builtin, double pressure,
                                      double temperature, double density, double innerWallTemperature,
                                      double hoseDensity, double hoseViscosity, double massFlow) {
  const GasTransportProperties gas = transportPropertiesAt(builtin, pressure, temperature);
  const double velocity = massFlow / (hoseDensity * kVehicleInletArea);
  const double reynolds = hoseDensity * velocity * kVehicleInletBore / hoseViscosity;
  const double forced = 0.17 * std::pow(reynolds, 0.67);
  const double natural =
      naturalConvectionNusselt(builtin, pressure, temperature, kVehicleInnerDiameter, density,
                               wallGasDifference(innerWallTemperature, temperature), gas.viscosity,
                               gas.heatCapacity, gas.conductivity);
  const double nusselt = std::pow(std::pow(forced, 4) + std::pow(natural, 4), 0.25);
  return nusselt * gas.conductivity / kVehicleInnerDiameter;
}

}  // namespace h2station

/*
 * Turns a gas state and an inner wall temperature into a convective heat-transfer coefficient.
 * Both coefficient functions take the same path: look up the transport properties at the gas
 * state, form a Nusselt number, then multiply by conductivity over the tank's inner diameter. A
 * bank uses natural convection alone, while a filled tank may add an inlet jet term by the rule
 * its shape selects. No state is kept between calls.
 */
#include "physics/heat_transfer.h"

#include <cmath>
#include <numbers>

#include "physics/property_lookups.h"

namespace h2station {
namespace {

constexpr double kGravity = 9.81;                 // m/s²
constexpr double kWallGasDifferenceOffset = 0.1;  // K, keeps the coefficient positive at equal temperatures

// The sign is dropped, so a wall hotter or colder than the gas counts alike: 300 K against 290 K
// gives 10.1, and so does the reverse. A negative difference would make the fractional powers
// below return NaN.
double wallGasDifference(double innerWallTemperature, double temperature) {
  return std::fabs(innerWallTemperature - temperature) + kWallGasDifferenceOffset;
}

}  // namespace

GasTransportProperties transportPropertiesAt(const BuiltinPropertyTables& builtin, double pressure,
                                             double temperature) {
  const BuiltinPlace place = builtinPlace(pressure, temperature);
  // The values must follow the field order of GasTransportProperties; all four are doubles, so a
  // swap would still compile.
  return {viscosityAt(builtin, place), heatCapacityAt(builtin, place), conductivityAt(builtin, place),
          expansionAt(builtin, place)};
}

double naturalConvectionNusselt(const GasTransportProperties& gas, double diameter, double density,
                                double temperatureDifference) {
  const double prandtl = gas.viscosity * gas.heatCapacity / gas.conductivity;
  // Diameter enters cubed, so doubling it multiplies this by 8 and the Nusselt number by 8^0.352,
  // about 2.08.
  const double grashof = kGravity * gas.expansion * temperatureDifference * diameter * diameter * diameter *
                         density * density / (gas.viscosity * gas.viscosity);
  return 0.104 * std::pow(grashof * prandtl, 0.352);
}

double horizontalCylinderNusselt(const GasTransportProperties& gas, double diameter, double density,
                                 double temperatureDifference) {
  const double prandtl = gas.viscosity * gas.heatCapacity / gas.conductivity;
  const double rayleigh = kGravity * gas.expansion * temperatureDifference * diameter * diameter * diameter *
                          density * density / (gas.viscosity * gas.viscosity) * prandtl;
  // For a Prandtl number of 0.7 this is about 1.21; a Rayleigh number of 1e6 then gives a root
  // near 3.81 and a result near 14.5.
  const double prandtlTerm = std::pow(1.0 + std::pow(0.559 / prandtl, 9.0 / 16.0), 8.0 / 27.0);
  const double root = 0.60 + 0.387 * std::pow(rayleigh, 1.0 / 6.0) / prandtlTerm;
  return root * root;
}

double bankHeatTransferCoefficient(const BuiltinPropertyTables& builtin, double pressure, double temperature,
                                   double density, double innerWallTemperature) {
  const GasTransportProperties gas = transportPropertiesAt(builtin, pressure, temperature);
  const double nusselt = naturalConvectionNusselt(gas, kBankInnerDiameter, density,
                                                  wallGasDifference(innerWallTemperature, temperature));
  return nusselt * gas.conductivity / kBankInnerDiameter;
}

double fillHeatTransferCoefficient(const BuiltinPropertyTables& builtin, const FillHeatTransfer& shape,
                                   double pressure, double temperature, double density,
                                   double innerWallTemperature, double inletDensity, double inletViscosity,
                                   double massFlow) {
  const GasTransportProperties gas = transportPropertiesAt(builtin, pressure, temperature);
  const double bore = shape.inletBore;
  const double inletArea = std::numbers::pi * bore * bore / 4;
  const double velocity = massFlow / (inletDensity * inletArea);
  // Density cancels between velocity and this product, leaving 4·massFlow /
  // (π·bore·inletViscosity), but it must still be nonzero. With no flow the jet term is zero, and
  // each correlation falls back to its natural term.
  const double reynolds = inletDensity * velocity * bore / inletViscosity;
  const double jet = std::pow(reynolds, 0.67);
  const double difference = wallGasDifference(innerWallTemperature, temperature);
  const double diameter = shape.innerDiameter;
  double nusselt = 0.0;
  switch (shape.correlation) {
    case FillCorrelation::station: {
      const double forced = 0.17 * jet;
      const double natural = naturalConvectionNusselt(gas, diameter, density, difference);
      // The fourth powers let the larger term dominate: 100 and 50 give about 101.5, where the
      // plain sum would give 150.
      nusselt = std::pow(std::pow(forced, 4) + std::pow(natural, 4), 0.25);
      break;
    }
    case FillCorrelation::woodfield:
      nusselt = 0.56 * jet + naturalConvectionNusselt(gas, diameter, density, difference);
      break;
    case FillCorrelation::churchillChu: {
      const double forced = 0.56 * jet;
      const double natural = horizontalCylinderNusselt(gas, diameter, density, difference);
      // Cubes blend more softly than fourth powers: 100 and 50 give about 104.
      nusselt = std::cbrt(forced * forced * forced + natural * natural * natural);
      break;
    }
    case FillCorrelation::natural:
      nusselt = naturalConvectionNusselt(gas, diameter, density, difference);
      break;
  }
  // Divides by the tank's diameter, not the bore, even for the jet term.
  return nusselt * gas.conductivity / shape.innerDiameter;
}

}  // namespace h2station

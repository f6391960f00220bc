// Gas-side heat transfer between the gas of a tank and the inner surface of its wall.
#pragma once

#include "physics/property_tables.h"

namespace h2station {

inline constexpr double kBankInnerDiameter = 0.3;     // m
inline constexpr double kVehicleInnerDiameter = 0.4;  // m
inline constexpr double kVehicleInletBore = 0.005;    // m

// How the gas of a tank filled through an inlet exchanges heat with the wall.
enum class FillCorrelation {
  station,    // the jet's forced convection, Nu = 0.17·Re^0.67, blended with natural convection
  woodfield,  // the published filling correlation Nu = 0.56·Re^0.67 + 0.104·Ra^0.352
};

// What the coefficient of a filled tank depends on besides its gas: the correlation, the tank's inner
// diameter (the length of Nu and Ra) and the inlet bore (the length of the jet's Re).
struct FillHeatTransfer {
  FillCorrelation correlation = FillCorrelation::station;
  double innerDiameter = kVehicleInnerDiameter;  // m
  double inletBore = kVehicleInletBore;          // m
};

struct GasTransportProperties {
  double viscosity;     // Pa·s
  double heatCapacity;  // J/(kg·K)
  double conductivity;  // W/(m·K)
  double expansion;     // 1/K, thermal expansion coefficient
};

// Viscosity, heat capacity, conductivity and expansion of the gas, from the compiled-in tables.
GasTransportProperties transportPropertiesAt(const BuiltinPropertyTables& builtin, double pressure,
                                             double temperature);

// Nusselt number of natural convection inside a tank: Nu = 0.104·Ra^0.352.
double naturalConvectionNusselt(const GasTransportProperties& gas, double diameter, double density,
                                double temperatureDifference);

// Heat-transfer coefficient, W/(m²·K), of a storage bank from the state of its last thermal step:
// natural convection alone.
double bankHeatTransferCoefficient(const BuiltinPropertyTables& builtin, double pressure, double temperature,
                                   double density, double innerWallTemperature);

// Heat-transfer coefficient, W/(m²·K), of a tank filled through an inlet (the vehicle): the forced
// convection of the inlet jet, from the entering gas's density and viscosity and the mass flow, with the
// natural convection of the gas, as `shape.correlation` combines them.
double fillHeatTransferCoefficient(const BuiltinPropertyTables& builtin, const FillHeatTransfer& shape,
                                   double pressure, double temperature, double density,
                                   double innerWallTemperature, double inletDensity, double inletViscosity,
                                   double massFlow);

}  // namespace h2station

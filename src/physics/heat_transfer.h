// Gas-side heat transfer between the gas of a tank and the inner surface of its wall.
#pragma once

#include "physics/property_tables.h"

namespace h2station {

inline constexpr double kBankInnerDiameter = 0.3;                   // m
inline constexpr double kVehicleInnerDiameter = 0.4;                // m
inline constexpr double kVehicleInletBore = 0.005;                  // m
inline constexpr double kVehicleInletArea = 1.963495408493621e-05;  // m², π·d²/4 of the inlet bore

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

// Heat-transfer coefficient, W/(m²·K), of the vehicle tank: the forced convection of the inlet jet
// (from the hose density and viscosity and the step's mass flow) blended with natural convection.
double vehicleHeatTransferCoefficient(const BuiltinPropertyTables& builtin, double pressure,
                                      double temperature, double density, double innerWallTemperature,
                                      double hoseDensity, double hoseViscosity, double massFlow);

}  // namespace h2station

// Gas-side heat transfer between the gas of a tank and the inner surface of its wall.
#pragma once

#include <iterator>

#include "physics/property_tables.h"

namespace h2station {

inline constexpr double kBankInnerDiameter = 0.3;     // m
inline constexpr double kVehicleInnerDiameter = 0.4;  // m
inline constexpr double kVehicleInletBore = 0.005;    // m

// How the gas of a tank filled or emptied through its port exchanges heat with the wall: the forced
// convection of the inlet jet (Nu_f, Re at the inlet bore), the natural convection of the gas (Nu_n, Ra
// at the tank's inner diameter) and the rule that combines them. Emptying, the port makes no jet, and
// every correlation is its natural term alone.
enum class FillCorrelation {
  station,       // Nu_f = 0.17·Re^0.67 and Nu_n = 0.104·Ra^0.352, combined as (Nu_f⁴ + Nu_n⁴)^¼
  woodfield,     // Nu = 0.56·Re^0.67 + 0.104·Ra^0.352: Woodfield, Monde, Mitsutake, J. Therm. Sci.
                 // Technol. 2 (2007) 180–191, their correlation of charging
  churchillChu,  // Nu_f = 0.56·Re^0.67 (Woodfield et al. 2007) and the horizontal cylinder's Nu_n of
                 // Churchill and Chu, Int. J. Heat Mass Transfer 18 (1975) 1049–1053 (their eq. for
                 // all Ra), combined as (Nu_f³ + Nu_n³)^⅓, the exponent of mixed convection of
                 // Churchill, AIChE J. 23 (1977) 10–16
  natural,       // Nu = 0.104·Ra^0.352 alone (Woodfield et al. 2007's natural term): the jet neglected
};

// The words of the correlations in files, in the order of the enum.
inline constexpr const char* kFillCorrelationWords[] = {"station", "woodfield", "churchill-chu", "natural"};
inline constexpr int kFillCorrelationCount = static_cast<int>(std::size(kFillCorrelationWords));
static_assert(static_cast<int>(FillCorrelation::natural) == kFillCorrelationCount - 1);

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

// Nusselt number of natural convection about a horizontal cylinder, Churchill and Chu 1975:
// Nu = {0.60 + 0.387·Ra^⅙ / [1 + (0.559/Pr)^(9/16)]^(8/27)}².
double horizontalCylinderNusselt(const GasTransportProperties& gas, double diameter, double density,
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

// Transport properties of normal hydrogen from their reference correlations.
//   Viscosity: Muzny, Huber, Kazakov, J. Chem. Eng. Data 58, 969 (2013).
//   Thermal conductivity: Assael, Assael, Huber, Perkins, Takata, J. Phys. Chem. Ref. Data 40, 033101
//   (2011), without the critical enhancement (negligible above 200 K).
// Both take mass density in kg/m³ and temperature in K; density 0 gives the dilute-gas value.
#pragma once

namespace h2tables {

// Dynamic viscosity, Pa·s.
double viscosity(double density, double temperature);

// Thermal conductivity, W/(m·K).
double thermalConductivity(double density, double temperature);

}  // namespace h2tables

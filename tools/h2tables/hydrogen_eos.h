// Equation of state of normal hydrogen in reduced Helmholtz energy form, with analytic derivatives.
// Reference for the equation and its coefficients: Leachman, Jacobsen, Penoncello, Lemmon,
// J. Phys. Chem. Ref. Data 38, 721 (2009).
//
// Units: mass density in kg/m³, temperature in K, pressure in Pa, specific energies in J/kg,
// heat capacities in J/(kg·K), isobaric expansion in 1/K.
#pragma once

namespace h2tables {

constexpr double kGasConstant = 8.314472;          // J/(mol·K), molar gas constant of the equation
constexpr double kMolarMass = 2.01588e-3;          // kg/mol, normal hydrogen
constexpr double kCriticalTemperature = 33.145;    // K
constexpr double kCriticalMolarDensity = 15508.0;  // mol/m³
constexpr double kSpecificGasConstant = kGasConstant / kMolarMass;  // J/(kg·K)

// A reduced Helmholtz energy and its partial derivatives in δ = ρ/ρc and τ = Tc/T
// (alphaDelta = ∂α/∂δ at constant τ, alphaDeltaTau = ∂²α/∂δ∂τ, ...).
struct HelmholtzDerivatives {
  double alpha;
  double alphaDelta;
  double alphaTau;
  double alphaDeltaDelta;
  double alphaTauTau;
  double alphaDeltaTau;
};

// Reduced density δ and inverse reduced temperature τ of a state given by mass density and temperature.
double reducedDensity(double density);
double inverseReducedTemperature(double temperature);

// Ideal-gas part α⁰(δ, τ) and its derivatives; needs δ > 0 for α and its δ-derivatives (ln δ).
HelmholtzDerivatives idealHelmholtz(double delta, double tau);

// Residual part αʳ(δ, τ) and its derivatives; needs δ > 0 (powers δ^(d−2) of the single-δ terms).
HelmholtzDerivatives residualHelmholtz(double delta, double tau);

// Properties at mass density (kg/m³) and temperature (K). Density 0 is allowed and gives the
// zero-density (ideal-gas) limit: pressure 0, cp − cv = R/M, expansion 1/T.
double pressure(double density, double temperature);                   // Pa
double internalEnergy(double density, double temperature);             // J/kg
double enthalpy(double density, double temperature);                   // J/kg
double isochoricHeatCapacity(double density, double temperature);      // J/(kg·K)
double isobaricHeatCapacity(double density, double temperature);       // J/(kg·K)
double isobaricExpansion(double density, double temperature);          // 1/K, (1/v)(∂v/∂T)_p
double pressureDensityDerivative(double density, double temperature);  // (∂p/∂ρ)_T, Pa·m³/kg

// Mass density (kg/m³) at pressure (Pa) and temperature (K): Newton's method on p(ρ) from the
// ideal-gas density, iterated to full double precision. Pressure 0 gives density 0.
double densityFromPressure(double pressure, double temperature);

}  // namespace h2tables

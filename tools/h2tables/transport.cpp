#include "h2tables/transport.h"

#include <array>
#include <cmath>

#include "h2tables/hydrogen_eos.h"

namespace h2tables {
namespace {

// Viscosity correlation.
constexpr double kDiluteViscosityFactor = 0.021357;  // µPa·s·nm²/√(g/mol·K), kinetic-theory prefactor
constexpr double kMolarMassGrams = 2.01588;          // g/mol, as the dilute-gas formula takes it
constexpr double kCollisionDiameterNm = 0.297;       // nm, Lennard-Jones σ
constexpr double kCollisionDiameter = 0.297e-9;      // m, the same σ for the second virial term
constexpr double kEnergyScaling = 30.41;             // K, ε/k of the reduced temperature T* = T/(ε/k)
constexpr double kAvogadro = 6.02214076e23;          // 1/mol
constexpr double kViscosityReducingTemperature = 33.145;    // K, Tr of the higher-density term
constexpr double kViscosityInverseReducingDensity = 0.011;  // m³/kg, ρr = ρ · 0.011
constexpr double kMicroPascalSecond = 1e-6;                 // Pa·s per µPa·s

constexpr std::array<double, 5> kCollisionIntegralA = {2.09630e-1, -4.55274e-1, 1.43602e-1, -3.35325e-2,
                                                       2.76981e-3};
constexpr std::array<double, 7> kSecondVirialB = {-0.1870, 2.4871, 3.7151, -11.0972, 9.0965, -3.8292, 0.5166};
constexpr std::array<double, 6> kHigherDensityC = {6.43449673,    4.56334068e-2, 2.32797868e-1,
                                                   9.58326120e-1, 1.27941189e-1, 3.63576595e-1};

// Thermal conductivity correlation.
constexpr double kConductivityReducingTemperature = 33.145;  // K
constexpr double kConductivityReducingDensity = 31.262;      // kg/m³
constexpr std::array<double, 7> kDiluteNumerator = {-3.40976e-1, 4.58820,    -1.45080,   3.26394e-1,
                                                    3.16939e-3,  1.90592e-4, -1.13900e-6};
constexpr std::array<double, 4> kDiluteDenominator = {1.38497e2, -2.21878e1, 4.57151, 1.0};
constexpr std::array<double, 5> kResidualB1 = {3.63081e-2, -2.07629e-2, 3.14810e-2, -1.43097e-2, 1.74980e-3};
constexpr std::array<double, 5> kResidualB2 = {1.83370e-3, -8.86716e-3, 1.58260e-2, -1.06283e-2, 2.80673e-3};

// Σ c_i x^i by Horner's rule.
template <std::size_t N>
double polynomial(const std::array<double, N>& c, double x) {
  double sum = 0.0;
  for (std::size_t i = N; i-- > 0;) {
    sum = sum * x + c[i];
  }
  return sum;
}

// Dilute-gas viscosity, µPa·s: η₀ = 0.021357 √(M T) / (σ² S*), ln S* = Σ a_i (ln T*)^i.
double diluteViscosity(double temperature) {
  const double reducedTemperature = temperature / kEnergyScaling;
  const double collisionIntegral = std::exp(polynomial(kCollisionIntegralA, std::log(reducedTemperature)));
  return kDiluteViscosityFactor * std::sqrt(kMolarMassGrams * temperature) /
         (kCollisionDiameterNm * kCollisionDiameterNm * collisionIntegral);
}

// Second viscosity virial coefficient B_η = N_A σ³ Σ b_i T*^(−i), m³/mol.
double viscosityVirial(double temperature) {
  const double inverseReducedTemperature = kEnergyScaling / temperature;
  return kAvogadro * kCollisionDiameter * kCollisionDiameter * kCollisionDiameter *
         polynomial(kSecondVirialB, inverseReducedTemperature);
}

// Higher-density contribution, µPa·s: c1 ρr² exp(c2 Tr + c3/Tr + c4 ρr²/(c5 + Tr) + c6 ρr⁶).
double higherDensityViscosity(double density, double temperature) {
  const double tr = temperature / kViscosityReducingTemperature;
  const double rr = density * kViscosityInverseReducingDensity;
  const double rr2 = rr * rr;
  const auto& c = kHigherDensityC;
  return c[0] * rr2 * std::exp(c[1] * tr + c[2] / tr + c[3] * rr2 / (c[4] + tr) + c[5] * rr2 * rr2 * rr2);
}

}  // namespace

double viscosity(double density, double temperature) {
  const double eta0 = diluteViscosity(temperature);
  const double molarDensity = density / kMolarMass;  // mol/m³
  const double eta1 = eta0 * viscosityVirial(temperature);
  return (eta0 + eta1 * molarDensity + higherDensityViscosity(density, temperature)) * kMicroPascalSecond;
}

double thermalConductivity(double density, double temperature) {
  const double tr = temperature / kConductivityReducingTemperature;
  const double dilute = polynomial(kDiluteNumerator, tr) / polynomial(kDiluteDenominator, tr);
  // Residual part Σ_{i=1..5} (B1_i + B2_i Tr) (ρ/ρref)^i.
  const double reduced = density / kConductivityReducingDensity;
  double residual = 0.0;
  double power = 1.0;
  for (std::size_t i = 0; i < kResidualB1.size(); ++i) {
    power *= reduced;
    residual += (kResidualB1[i] + kResidualB2[i] * tr) * power;
  }
  return dilute + residual;
}

}  // namespace h2tables

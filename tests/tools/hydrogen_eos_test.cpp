// The hydrogen equation of state against independent figures and against its own thermodynamics:
// each property derived analytically must agree with the finite difference that defines it.
#include "h2tables/hydrogen_eos.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace h2tables;

TEST(HydrogenEos, MatchesPublishedFigures) {
  // Tank densities at 15 °C quoted for 35 MPa and 70 MPa storage, and the ideal-gas cp at 300 K.
  EXPECT_NEAR(densityFromPressure(70e6, 288.15), 40.17, 0.005);
  EXPECT_NEAR(densityFromPressure(35e6, 288.15), 23.99, 0.005);
  EXPECT_NEAR(isobaricHeatCapacity(0.0, 300.0), 14310.0, 5.0);
  // The equation reproduces the critical pressure of normal hydrogen, 1.2964 MPa, at (ρc, Tc).
  EXPECT_NEAR(pressure(kCriticalMolarDensity * kMolarMass, kCriticalTemperature), 1.2964e6,
              0.0002 * 1.2964e6);
}

TEST(HydrogenEos, ZeroPressureIsTheIdealGasLimit) {
  for (const double temperature : {200.0, 288.15, 500.0}) {
    SCOPED_TRACE(temperature);
    EXPECT_EQ(densityFromPressure(0.0, temperature), 0.0);
    EXPECT_EQ(pressure(0.0, temperature), 0.0);
    EXPECT_DOUBLE_EQ(isobaricExpansion(0.0, temperature), 1.0 / temperature);
    EXPECT_DOUBLE_EQ(isobaricHeatCapacity(0.0, temperature) - isochoricHeatCapacity(0.0, temperature),
                     kSpecificGasConstant);
    EXPECT_DOUBLE_EQ(enthalpy(0.0, temperature) - internalEnergy(0.0, temperature),
                     kSpecificGasConstant * temperature);
  }
}

struct StateCase {
  double pressure;     // Pa
  double temperature;  // K
};

void PrintTo(const StateCase& s, std::ostream* os) {
  *os << s.pressure << " Pa, " << s.temperature << " K";
}

// States across the range of the tables, from nearly ideal to the densest (100 MPa, 200 K).
const std::vector<StateCase> kStates = {
    {1e5, 200.0}, {1e6, 233.15}, {5e6, 350.0},     {1e7, 250.0}, {3.5e7, 288.15},
    {5e7, 400.0}, {7e7, 233.15}, {8.75e7, 313.15}, {1e8, 200.0}, {1e8, 500.0},
};

// Central difference of f at x with step h.
double centralDifference(const std::function<double(double)>& f, double x, double h) {
  return (f(x + h) - f(x - h)) / (2.0 * h);
}

class HydrogenEosConsistency : public ::testing::TestWithParam<StateCase> {};

TEST_P(HydrogenEosConsistency, DensityInvertsPressureToFullPrecision) {
  const StateCase s = GetParam();
  const double density = densityFromPressure(s.pressure, s.temperature);
  EXPECT_NEAR(pressure(density, s.temperature), s.pressure, 1e-12 * s.pressure);
}

TEST_P(HydrogenEosConsistency, EnthalpyIsInternalEnergyPlusFlowWork) {
  const StateCase s = GetParam();
  const double density = densityFromPressure(s.pressure, s.temperature);
  const double h = enthalpy(density, s.temperature);
  EXPECT_NEAR(h, internalEnergy(density, s.temperature) + s.pressure / density, 1e-12 * std::abs(h));
}

TEST_P(HydrogenEosConsistency, HeatCapacitiesAndExpansionMatchFiniteDifferences) {
  const StateCase s = GetParam();
  const double density = densityFromPressure(s.pressure, s.temperature);
  const double dT = 1e-2;  // K
  const auto hAtPressure = [&s](double t) { return enthalpy(densityFromPressure(s.pressure, t), t); };
  const auto uAtDensity = [density](double t) { return internalEnergy(density, t); };
  const auto densityAtPressure = [&s](double t) { return densityFromPressure(s.pressure, t); };

  const double cp = isobaricHeatCapacity(density, s.temperature);
  EXPECT_NEAR(cp, centralDifference(hAtPressure, s.temperature, dT), 1e-7 * cp);
  const double cv = isochoricHeatCapacity(density, s.temperature);
  EXPECT_NEAR(cv, centralDifference(uAtDensity, s.temperature, dT), 1e-7 * cv);
  EXPECT_GT(cp, cv);
  const double beta = isobaricExpansion(density, s.temperature);
  EXPECT_NEAR(beta, -centralDifference(densityAtPressure, s.temperature, dT) / density, 1e-7 * beta);
  // (∂p/∂ρ)_T, the slope Newton's method runs on.
  const double dpdrho = pressureDensityDerivative(density, s.temperature);
  const auto pAtTemperature = [&s](double rho) { return pressure(rho, s.temperature); };
  EXPECT_NEAR(dpdrho, centralDifference(pAtTemperature, density, 1e-5 * density), 1e-7 * dpdrho);
}

// Each analytic derivative against the central difference of the one below it.
void expectDerivativesMatch(const std::function<HelmholtzDerivatives(double, double)>& alpha, double delta,
                            double tau) {
  const double hd = 1e-5 * delta;
  const double ht = 1e-5 * tau;
  const HelmholtzDerivatives a = alpha(delta, tau);
  const HelmholtzDerivatives dPlus = alpha(delta + hd, tau);
  const HelmholtzDerivatives dMinus = alpha(delta - hd, tau);
  const HelmholtzDerivatives tPlus = alpha(delta, tau + ht);
  const HelmholtzDerivatives tMinus = alpha(delta, tau - ht);
  const auto expectClose = [](double analytic, double numeric, const char* name) {
    EXPECT_NEAR(analytic, numeric, 1e-7 * std::max(std::abs(analytic), 1e-3)) << name;
  };
  expectClose(a.alphaDelta, (dPlus.alpha - dMinus.alpha) / (2 * hd), "alpha_delta");
  expectClose(a.alphaTau, (tPlus.alpha - tMinus.alpha) / (2 * ht), "alpha_tau");
  expectClose(a.alphaDeltaDelta, (dPlus.alphaDelta - dMinus.alphaDelta) / (2 * hd), "alpha_deltadelta");
  expectClose(a.alphaTauTau, (tPlus.alphaTau - tMinus.alphaTau) / (2 * ht), "alpha_tautau");
  expectClose(a.alphaDeltaTau, (tPlus.alphaDelta - tMinus.alphaDelta) / (2 * ht), "alpha_deltatau");
  expectClose(a.alphaDeltaTau, (dPlus.alphaTau - dMinus.alphaTau) / (2 * hd), "alpha_taudelta");
}

TEST_P(HydrogenEosConsistency, HelmholtzDerivativesMatchFiniteDifferences) {
  const StateCase s = GetParam();
  const double delta = reducedDensity(densityFromPressure(s.pressure, s.temperature));
  const double tau = inverseReducedTemperature(s.temperature);
  {
    SCOPED_TRACE("ideal part");
    expectDerivativesMatch(idealHelmholtz, delta, tau);
  }
  {
    SCOPED_TRACE("residual part");
    expectDerivativesMatch(residualHelmholtz, delta, tau);
  }
}

// Test names such as "p350bar_T28815cK" (pressure in bar, temperature in hundredths of a kelvin).
std::string stateName(const ::testing::TestParamInfo<StateCase>& info) {
  char name[64];
  std::snprintf(name, sizeof name, "p%dbar_T%dcK", static_cast<int>(info.param.pressure / 1e5),
                static_cast<int>(std::round(info.param.temperature * 100.0)));
  return name;
}

INSTANTIATE_TEST_SUITE_P(States, HydrogenEosConsistency, ::testing::ValuesIn(kStates), stateName);

}  // namespace

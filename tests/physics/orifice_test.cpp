// The orifice's isentropic nozzle: the ideal gas's choked and subsonic mass fluxes where hydrogen is
// nearly ideal, and a real gas's lower flux at high pressure.
#include "physics/orifice.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/test_station.h"

namespace h2station {
namespace {

constexpr double kGasConstant = 8.314462618 / 0.00201588;  // J/(kg·K), hydrogen
constexpr double kHeatCapacityRatio = 1.405;               // hydrogen near 300 K and 1 MPa

const PropertyTables& tables() {
  return testing::committedProperties().tables;
}

// The ideal gas's isentropic nozzle, choked below the critical pressure ratio.
double idealMassFlux(double pressure, double temperature, double backPressure) {
  const double g = kHeatCapacityRatio;
  const double critical = std::pow(2.0 / (g + 1.0), g / (g - 1.0));
  const double ratio = std::max(backPressure / pressure, critical);
  const double density = pressure / (kGasConstant * temperature);
  return std::sqrt(2.0 * g / (g - 1.0) * pressure * density *
                   (std::pow(ratio, 2.0 / g) - std::pow(ratio, (g + 1.0) / g)));
}

TEST(Orifice, IsTheIdealGasNozzleWhereTheGasIsNearlyIdeal) {
  struct Case {
    const char* name;
    double backPressure;  // Pa, from 1 MPa and 300 K
  };
  for (const Case& c :
       {Case{"choked", 0.1e6}, Case{"near the critical ratio", 0.5e6}, Case{"subsonic", 0.9e6}}) {
    const double flux = orificeMassFlux(tables(), 1e6, 300.0, c.backPressure);
    EXPECT_NEAR(flux, idealMassFlux(1e6, 300.0, c.backPressure), 0.01 * flux) << c.name;
  }
  EXPECT_EQ(orificeMassFlux(tables(), 1e6, 300.0, 1e6), 0.0);
  EXPECT_EQ(orificeMassFlux(tables(), 1e6, 300.0, 2e6), 0.0);
}

TEST(Orifice, ARealGasAt70MPaPassesLessThanAnIdealOne) {
  // The compressibility of hydrogen at 70 MPa and 25 °C is about 1.45: the real density, and with it the
  // flux, is lower than the ideal gas's.
  const double real = orificeMassFlux(tables(), 70e6, 298.15, 0.1e6);
  const double ideal = idealMassFlux(70e6, 298.15, 0.1e6);
  EXPECT_LT(real, 0.95 * ideal);
  EXPECT_GT(real, 0.6 * ideal);
}

}  // namespace
}  // namespace h2station

// Gas-side heat-transfer coefficients, checked against the correlations evaluated by hand from the
// published table entries at 10 MPa and 300 K (a grid point, so the lookups return them unchanged).
#include "physics/heat_transfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "day/vehicle_schedule.h"
#include "physics/property_lookups.h"
#include "physics/property_tables.h"
#include "physics/tank_thermal.h"
#include "station/bank_records.h"
#include "station/station.h"
#include "storage/banks.h"
#include "support/test_station.h"

namespace h2station {
namespace {

constexpr double kPressure = 10e6;             // Pa
constexpr double kTemperature = 300.0;         // K
constexpr double kViscosity = 9.214e-06;       // Pa·s at 10 MPa, 300 K
constexpr double kHeatCapacity = 14568.20331;  // J/(kg·K)
constexpr double kConductivity = 0.194;        // W/(m·K)
constexpr double kExpansion = 0.003202;        // 1/K
constexpr double kDensity = 7.5;               // kg/m³, any gas density will do

const BuiltinPropertyTables& builtinTables() {
  return testing::committedProperties().builtin;
}

// Nu = 0.104·(Gr·Pr)^0.352 with the published properties.
double handNaturalNusselt(double diameter, double temperatureDifference) {
  const double prandtl = kViscosity * kHeatCapacity / kConductivity;
  const double grashof = 9.81 * kExpansion * temperatureDifference * std::pow(diameter, 3) * kDensity *
                         kDensity / (kViscosity * kViscosity);
  return 0.104 * std::pow(grashof * prandtl, 0.352);
}

double handForcedNusselt(double massFlow, double hoseViscosity) {
  const double reynolds = massFlow * 0.005 / (1.963495408493621e-05 * hoseViscosity);
  return 0.17 * std::pow(reynolds, 0.67);
}

TEST(HeatTransfer, NaturalConvectionNusseltFollowsTheCorrelation) {
  for (const double diameter : {0.3, 0.4}) {
    for (const double difference : {0.1, 5.1, 40.0}) {
      const double expected = handNaturalNusselt(diameter, difference);
      const GasTransportProperties gas{kViscosity, kHeatCapacity, kConductivity, kExpansion};
      EXPECT_NEAR(naturalConvectionNusselt(gas, diameter, kDensity, difference), expected, 1e-9 * expected)
          << diameter << " m, " << difference << " K";
    }
  }
}

TEST(HeatTransfer, BankCoefficientUsesTheWallGasDifferencePlusATenthOfAKelvin) {
  struct Case {
    double wallTemperature, temperatureDifference;
  };
  // Gas and wall at the same temperature still give a positive coefficient, from 0.1 K.
  const std::vector<Case> cases = {{300.0, 0.1}, {305.0, 5.1}, {295.0, 5.1}, {280.0, 20.1}};
  for (const Case& c : cases) {
    const double expected = handNaturalNusselt(0.3, c.temperatureDifference) * kConductivity / 0.3;
    const double h =
        bankHeatTransferCoefficient(builtinTables(), kPressure, kTemperature, kDensity, c.wallTemperature);
    EXPECT_GT(h, 0.0);
    EXPECT_NEAR(h, expected, 1e-9 * expected) << "wall at " << c.wallTemperature << " K";
  }
}

TEST(HeatTransfer, VehicleCoefficientWithoutFlowIsTheNaturalOne) {
  for (const double wall : {300.0, 290.0}) {
    const double expected =
        handNaturalNusselt(0.4, std::fabs(wall - kTemperature) + 0.1) * kConductivity / 0.4;
    const double h = fillHeatTransferCoefficient(builtinTables(), FillHeatTransfer{}, kPressure, kTemperature,
                                                 kDensity, wall, 30.0, 9e-6, 0.0);
    EXPECT_NEAR(h, expected, 1e-9 * expected) << "wall at " << wall << " K";
  }
}

TEST(HeatTransfer, VehicleCoefficientBlendsTheForcedConvectionOfTheInletJet) {
  const double hoseViscosity = 8.1e-6;  // Pa·s
  const double wall = 296.0;            // K
  const double natural = handNaturalNusselt(0.4, std::fabs(wall - kTemperature) + 0.1);
  const auto nusselt = [&](double massFlow, double hoseDensity) {
    return fillHeatTransferCoefficient(builtinTables(), FillHeatTransfer{}, kPressure, kTemperature, kDensity,
                                       wall, hoseDensity, hoseViscosity, massFlow) *
           0.4 / kConductivity;
  };
  const auto forced = [&](double massFlow) {  // recovered from the blend (Nu_f⁴ + Nu_n⁴)^0.25
    return std::pow(std::pow(nusselt(massFlow, 30.0), 4) - std::pow(natural, 4), 0.25);
  };
  for (const double massFlow : {0.002, 0.01, 0.04}) {
    const double expected = handForcedNusselt(massFlow, hoseViscosity);
    EXPECT_NEAR(forced(massFlow), expected, 1e-8 * expected) << massFlow << " kg/s";
    EXPECT_NEAR(forced(2.0 * massFlow) / forced(massFlow), std::pow(2.0, 0.67), 1e-8) << massFlow << " kg/s";
    // The jet's Reynolds number depends on the mass flow, not on the hose density.
    EXPECT_NEAR(nusselt(massFlow, 5.0), nusselt(massFlow, 30.0), 1e-10 * nusselt(massFlow, 30.0));
  }
  // A strong jet dominates the blend: Nu_n/Nu_f is about 0.014 here, so the blend exceeds Nu_f by ~1e-8.
  const double strong = 1.0;  // kg/s
  EXPECT_NEAR(nusselt(strong, 30.0) / handForcedNusselt(strong, hoseViscosity), 1.0, 1e-7);
}

TEST(HeatTransfer, FillCoefficientFollowsItsCorrelationAtTheTanksDiameterAndBore) {
  struct Case {
    FillHeatTransfer shape;
    double massFlow;  // kg/s
  };
  const std::vector<Case> cases = {
      {{FillCorrelation::station, 0.358, 0.004}, 0.03},
      {{FillCorrelation::woodfield, 0.4, 0.005}, 0.01},
      {{FillCorrelation::woodfield, 0.076, 0.005}, 0.0005},
      {{FillCorrelation::woodfield, 0.254, 0.003}, 0.0},
  };
  const double inletViscosity = 8.1e-6, wall = 296.0;  // Pa·s, K
  for (const Case& c : cases) {
    const double bore = c.shape.inletBore, d = c.shape.innerDiameter;
    const double reynolds = c.massFlow * bore / (std::numbers::pi * bore * bore / 4.0 * inletViscosity);
    const double natural = handNaturalNusselt(d, std::fabs(wall - kTemperature) + 0.1);
    const double nusselt =
        c.shape.correlation == FillCorrelation::woodfield
            ? 0.56 * std::pow(reynolds, 0.67) + natural
            : std::pow(std::pow(0.17 * std::pow(reynolds, 0.67), 4) + std::pow(natural, 4), 0.25);
    const double expected = nusselt * kConductivity / d;
    const double h = fillHeatTransferCoefficient(builtinTables(), c.shape, kPressure, kTemperature, kDensity,
                                                 wall, 20.0, inletViscosity, c.massFlow);
    EXPECT_NEAR(h, expected, 1e-9 * expected) << d << " m, " << bore << " m bore, " << c.massFlow << " kg/s";
  }
}

TEST(HeatTransfer, TwoBanksInTheSameStateGetTheSameCoefficientWhateverTheirClass) {
  // HP and LP banks of the same volume, put in the same state away from the ambient temperature: their
  // thermal steps, which start from the coefficient of that state, give the same result. The coefficient
  // is that of the last thermal step's pressure, temperature and density.
  testing::TestStation test = testing::makeStation(
      testing::bankOnlyParametersWith({{"banks.hp.volume_m3", 0.5}, {"banks.lp.volume_m3", 0.5}}));
  Station& station = *test;
  const PropertyTables& t = tables(station);
  StorageBank& hp = bankClass(station, kHighPressure).banks[1];
  StorageBank& lp = bankClass(station, kLowPressure).banks[1];
  for (StorageBank* bank : {&hp, &lp}) {
    bank->pressure = 30e6;
    bank->temperature = 310.0;
    bank->previousDensity = densityAt(t, 30e6, 310.0);  // with which the last thermal step ended
    bank->density = bank->previousDensity - 0.4;        // since then 0.2 kg have gone
    bank->mass = bank->density * 0.5;
    bank->internalEnergy = internalEnergyAt(t, 30e6, 310.0);
  }
  WallTemperatures startWall;
  for (int i = 0; i < kWallNodes; ++i) startWall[i] = 300.0 - 0.02 * i;
  const int hpTank = bankTank(bankClass(station, kHighPressure), 1);
  const int lpTank = bankTank(bankClass(station, kLowPressure), 1);
  setWall(station.bankBatch, hpTank, startWall);
  setWall(station.bankBatch, lpTank, startWall);
  const StorageBank start = hp;
  for (BankClass& c : station.classes) orderBanksByPressure(c);
  takeStepStartSnapshot(station);
  advanceBanks(station);

  EXPECT_EQ(hp.temperature, lp.temperature);
  EXPECT_EQ(hp.pressure, lp.pressure);
  EXPECT_EQ(wallOf(station.bankBatch, hpTank), wallOf(station.bankBatch, lpTank));
  // The coefficient is that of the last thermal step's state, with the inner wall node.
  const double h = bankHeatTransferCoefficient(builtinTables(), start.pressure, start.temperature,
                                               start.previousDensity, startWall[0]);
  WallTemperatures wall = startWall;
  const TankThermalResult expected =
      advanceTankThermalState(t, station.bankWall,
                              {start.density, start.previousDensity, start.temperature, start.internalEnergy,
                               0.0, h, kBankInnerArea, 0.5, station.parameters.ambientTemperature},
                              wall);
  EXPECT_NEAR(hp.temperature, expected.temperature, 1e-9);
  EXPECT_NEAR(hp.pressure, expected.pressure, 1e-6);
  // The density after this step's mass balance would give another coefficient.
  EXPECT_GT(std::fabs(h - bankHeatTransferCoefficient(builtinTables(), start.pressure, start.temperature,
                                                      start.density, startWall[0])),
            1e-3 * h);
}

}  // namespace
}  // namespace h2station

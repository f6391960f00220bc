// The compression energy against figures worked out by hand from the formula, the stage count at the
// edges of the stage ratio, and the limits the formula must approach: the isothermal work for many
// stages, nothing where the discharge is not above the suction.
#include "physics/compression.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/test_station.h"

namespace h2station {
namespace {

constexpr double kSpecificGasConstant = 4124.487568704487;  // J/(kg·K): 8.314472 / 2.01588e-3

TEST(CompressionStages, AreTheFewestWhoseRatioStaysAtOrBelowTheLargest) {
  const struct {
    double ratio;
    int stages;
  } cases[] = {
      {0.5, 1},  {1.0, 1},       {2.0, 1},   {2.1, 1},    {2.1000001, 2},
      {4.41, 2}, {4.4100001, 3}, {9.261, 3}, {9.2611, 4}, {100.0, 7},
  };
  for (const auto& c : cases) EXPECT_EQ(compressionStages(c.ratio, 2.1), c.stages) << "ratio " << c.ratio;
}

TEST(CompressionStages, StayBoundedForAStageRatioBarelyAboveOne) {
  EXPECT_EQ(compressionStages(10.0, 1.0001), 23028);  // ln 10 / ln 1.0001 = 23027.0012
  EXPECT_GE(compressionStages(10.0, 1.0), 1);
}

TEST(CompressionEnergy, EqualsTheFormulaWorkedByHand) {
  const CompressorEfficiency perfect{1.0, 1.0, 2.1, 1.41};
  const CompressorEfficiency real{0.88, 0.95, 2.1, 1.41};
  // Z m R T N k/(k−1) [r^((k−1)/(N k)) − 1] / η_is / η_motor, with k/(k−1) = 3.439024, R = 4124.4876:
  // a ratio of 2.1 in one stage gives 2.1^0.290780 − 1 = 0.241069 a stage.
  const struct {
    double mass, suction, discharge, temperature, z;
    CompressorEfficiency efficiency;
    double joules;
  } cases[] = {
      {1.0, 10e6, 21e6, 293.15, 1.0, perfect, 1001190.0638067492},    // one stage of 2.1
      {1.0, 20e6, 88.2e6, 293.15, 1.0, perfect, 2002380.1276134984},  // two of 2.1: twice as much
      {1.0, 10e6, 92.61e6, 293.15, 1.0, perfect, 3003570.191420245},  // three of 2.1
      // 2.5 kg from 5 to 45 MPa at 300 K: three stages of 2.08; Z 1.2; 0.88 and 0.95.
      {2.5, 5e6, 45e6, 300.0, 1.2, real, 10872937.982821917},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(compressionEnergy(c.mass, c.suction, c.discharge, c.temperature, c.z, c.efficiency), c.joules,
                c.joules * 1e-12)
        << c.suction << " -> " << c.discharge;
}

TEST(CompressionEnergy, IsNothingWhereTheDischargeIsNotAboveTheSuction) {
  const CompressorEfficiency e{0.88, 0.95, 2.1, 1.41};
  EXPECT_EQ(compressionEnergy(1.0, 20e6, 20e6, 293.15, 1.0, e), 0.0);
  EXPECT_EQ(compressionEnergy(1.0, 20e6, 10e6, 293.15, 1.0, e), 0.0);
  EXPECT_EQ(compressionEnergy(0.0, 10e6, 20e6, 293.15, 1.0, e), 0.0);
  EXPECT_EQ(compressionEnergy(1.0, 0.0, 20e6, 293.15, 1.0, e), 0.0);
  EXPECT_EQ(isothermalCompressionWork(1.0, 20e6, 10e6, 293.15, 1.0), 0.0);
}

TEST(CompressionEnergy, ApproachesTheIsothermalWorkWithManyPerfectStages) {
  const double isothermal = isothermalCompressionWork(1.0, 10e6, 45e6, 293.15, 1.0);
  EXPECT_NEAR(isothermal, kSpecificGasConstant * 293.15 * std::log(4.5), 1e-6);
  const CompressorEfficiency manyStages{1.0, 1.0, 1.001, 1.41};
  const double staged = compressionEnergy(1.0, 10e6, 45e6, 293.15, 1.0, manyStages);
  EXPECT_GT(staged, isothermal);
  EXPECT_LT(staged / isothermal - 1.0, 3e-4);
  // One adiabatic stage of 4.5 spends a quarter more: 3.439 (4.5^0.2908 − 1) = 1.887 against ln 4.5 = 1.504.
  const CompressorEfficiency oneStage{1.0, 1.0, 10.0, 1.41};
  EXPECT_GT(compressionEnergy(1.0, 10e6, 45e6, 293.15, 1.0, oneStage), 1.25 * isothermal);
}

TEST(Compressibility, MatchesTheReferenceDensities) {
  const PropertyTables& t = testing::committedProperties().tables;
  // ρ(70 MPa, 288.15 K) ≈ 40.17 kg/m³ and ρ(35 MPa, 288.15 K) ≈ 23.99 kg/m³ give Z = p / (ρ R T).
  EXPECT_NEAR(compressibilityAt(t, 70e6, 288.15), 1.46625, 2e-3);
  EXPECT_NEAR(compressibilityAt(t, 35e6, 288.15), 1.22758, 2e-3);
  EXPECT_NEAR(compressibilityAt(t, 0.1e6, 300.0), 1.0, 2e-3);
  EXPECT_NEAR(meanCompressibility(t, 35e6, 70e6, 288.15), 0.5 * (1.46625 + 1.22758), 2e-3);
}

}  // namespace
}  // namespace h2station

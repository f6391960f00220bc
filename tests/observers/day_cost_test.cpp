// The levelised cost, worked by hand for a small made-up station whose every figure is easy to follow,
// for each way a station gets its hydrogen; the capital recovery factor; and a compressor's rating.
#include "observers/day_cost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "observers/day_results.h"
#include "physics/property_lookups.h"
#include "station/station.h"
#include "support/test_station.h"

namespace h2station {
namespace {

TEST(CapitalRecoveryFactor, RecoversTheCapitalWithItsInterest) {
  const struct {
    double rate, years, factor;
  } cases[] = {
      {0.08, 20.0, 0.10185220882315059},  // 0.08 × 1.08^20 / (1.08^20 − 1), 1.08^20 = 4.660957
      {0.0, 20.0, 0.05},                  // without interest, a twentieth a year
      {0.1, 1.0, 1.1},                    // one year: the capital and its interest
      {0.1, 10.0, 0.16274539488251152},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(capitalRecoveryFactor(c.rate, c.years), c.factor, 1e-15) << c.rate << ", " << c.years;
}

// Round figures: every price 1, 10, 100 or so, so that each part of the cost is plain arithmetic.
CostInputs roundCosts() {
  CostInputs c;
  c.currency = "EUR";
  for (int h = 0; h < kHoursPerDay; ++h) c.electricityPerKwh[h] = h < 12 ? 0.1 : 0.3;
  c.gh2PerKg = 8.0;
  c.lh2PerKg = 10.0;
  c.swapPerKg = 7.0;
  c.pipelinePerKg = 4.0;
  c.noSupplyPerKg = 9.0;
  c.hpStoragePerKg = 100.0;  // HP by its full mass
  c.mpStoragePerM3 = 200.0;  // MP by its volume
  c.lpStoragePerKg = 50.0;
  c.compressorReferenceCost = 1000.0;
  c.compressorReferenceKw = 10.0;
  c.compressorExponent = 0.5;
  c.dispenserEach = 1000.0;
  c.chillerPerKw = 50.0;
  c.lh2StoragePerKg = 3.0;
  c.electrolyserPerKw = 2.0;
  c.installationFactor = 1.5;
  c.operationSharePerYear = 0.04;
  c.discountRate = 0.1;
  c.lifetimeYears = 10.0;
  c.operatingDaysPerYear = 300.0;
  return c;
}

// 2 HP banks of 10 kg, 3 MP banks of 0.5 m³, 4 LP banks of 20 kg; 2 dispensers; no compressor; 100 kg
// dispensed; each hour 1 kWh of precooling, 0.5 kWh of production where there is production; a
// chiller peak of 20 kW; 100 kg of LH2 tanks with liquid hydrogen; production at 10 kg/h and 50 kWh/kg.
struct RoundDay {
  Station station;
  DayResults results;
};

RoundDay roundDay(SupplyMode supply) {
  RoundDay day;
  Station& s = day.station;
  s.properties = &testing::committedProperties();
  s.parameters.supplyMode = supply;
  s.parameters.swapBankClass = kLowPressure;
  s.parameters.dispenserCount = 2;
  // As a day has them: production and LH2 tanks only for their supplies.
  if (supply == SupplyMode::onsiteProduction) s.parameters.productionRate = 10.0 / 3600.0;
  s.parameters.productionEnergy = 50.0 * 3.6e6;
  const struct {
    int count;
    double fullMass, volume;
  } banks[] = {{2, 10.0, 0.4}, {3, 12.0, 0.5}, {4, 20.0, 1.0}};
  for (int c = 0; c < 3; ++c) {
    s.classes[c].code = c + 1;
    s.classes[c].count = banks[c].count;
    s.classes[c].fullMass = banks[c].fullMass;
    s.classes[c].volume = banks[c].volume;
  }
  if (supply == SupplyMode::lh2Delivery) s.lh2Storage.capacity = 100.0;
  day.results.summary.dispensed = 100.0;
  day.results.summary.produced = supply == SupplyMode::onsiteProduction ? 80.0 : 0.0;
  day.results.energy.observed = true;
  day.results.energy.peakCoolingLoad = 20000.0;
  day.results.energy.hours.resize(24);
  for (EnergyUse& hour : day.results.energy.hours) {
    hour.precooling = 3.6e6;
    if (supply == SupplyMode::onsiteProduction) hour.production = 1.8e6;
  }
  return day;
}

TEST(DayCost, IsWorkedByHandForEveryWayOfGettingHydrogen) {
  // Capital before installation: HP 2 × 10 kg × 100 = 2000; MP 3 × 0.5 m³ × 200 = 300; LP 4 × 20 kg × 50
  // = 4000 (none for a trailer-swap station: its LP banks are the swapped trailers); dispensers 2 × 1000;
  // chiller 20 kW × 50 = 1000; LH2 tanks 100 kg × 3 = 300; electrolyser 500 kW × 2 = 1000. Then × 1.5.
  // Each day: precooling 12 × 0.1 + 12 × 0.3 = 4.8; production 0.5 kWh an hour, 2.4 a day at those
  // prices, counted for the 100 kg dispensed though 80 were made: 3.0.
  const double factor = 0.16274539488251152;  // 10 % over 10 years
  const struct {
    const char* name;
    SupplyMode supply;
    double capital, energyPerDay, bought, hydrogenPerDay;
  } cases[] = {
      {"tube trailers", SupplyMode::gh2Delivery, 1.5 * (2000 + 300 + 4000 + 2000 + 1000), 4.8, 100.0, 800.0},
      {"liquid hydrogen", SupplyMode::lh2Delivery, 1.5 * (2000 + 300 + 4000 + 2000 + 1000 + 300), 4.8, 100.0,
       1000.0},
      {"trailer swap", SupplyMode::trailerSwap, 1.5 * (2000 + 300 + 2000 + 1000), 4.8, 100.0, 700.0},
      {"pipeline", SupplyMode::pipeline, 1.5 * (2000 + 300 + 4000 + 2000 + 1000), 4.8, 100.0, 400.0},
      {"no supply", SupplyMode::none, 1.5 * (2000 + 300 + 4000 + 2000 + 1000), 4.8, 100.0, 900.0},
      {"on-site production", SupplyMode::onsiteProduction, 1.5 * (2000 + 300 + 4000 + 2000 + 1000 + 1000),
       4.8 + 3.0, 0.0, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RoundDay day = roundDay(c.supply);
    const DayCost cost = dayCost(roundCosts(), day.station, day.results);
    EXPECT_EQ(cost.currency, "EUR");
    EXPECT_NEAR(cost.capital.total(), c.capital, 1e-9);
    EXPECT_NEAR(cost.capital.dispensers, 3000.0, 1e-12);
    EXPECT_NEAR(cost.capital.chiller, 1500.0, 1e-12);
    EXPECT_NEAR(cost.yearlyCapitalCharge, c.capital * factor, 1e-9);
    EXPECT_NEAR(cost.yearlyOperation, c.capital * 0.04, 1e-9);
    EXPECT_NEAR(cost.energyPerDay, c.energyPerDay, 1e-12);
    EXPECT_EQ(cost.hydrogenBought, c.bought);
    EXPECT_NEAR(cost.hydrogenPerDay, c.hydrogenPerDay, 1e-12);
    ASSERT_TRUE(cost.perKgDefined);
    const double yearlyKg = 100.0 * 300.0;
    EXPECT_NEAR(cost.perKg.capital, c.capital * factor / yearlyKg, 1e-12);
    EXPECT_NEAR(cost.perKg.operation, c.capital * 0.04 / yearlyKg, 1e-12);
    EXPECT_NEAR(cost.perKg.energy, c.energyPerDay / 100.0, 1e-12);
    EXPECT_NEAR(cost.perKg.hydrogen, c.hydrogenPerDay / 100.0, 1e-12);
    EXPECT_NEAR(cost.perKg.total(),
                (c.capital * (factor + 0.04) + 300.0 * (c.energyPerDay + c.hydrogenPerDay)) / yearlyKg,
                1e-12);
  }
}

TEST(DayCost, ADayThatDispensedNothingHasNoCostPerKg) {
  RoundDay day = roundDay(SupplyMode::gh2Delivery);
  day.results.summary.dispensed = 0.0;
  const DayCost cost = dayCost(roundCosts(), day.station, day.results);
  EXPECT_FALSE(cost.perKgDefined);
  EXPECT_GT(cost.yearlyCapitalCharge, 0.0);  // the station still costs its capital
}

// A compressor unit is priced at its rating: its unit capacity from the rated suction to its largest
// discharge, worked here from the formula for the gh2-delivery example's HP unit.
TEST(DayCost, ACompressorUnitIsPricedOnItsPowerAtItsRating) {
  RoundDay day = roundDay(SupplyMode::gh2Delivery);
  RefillCompressor& hp = day.station.hpCompressor;
  hp.targetClass = kHighPressure;
  hp.units = 2;
  hp.unitCapacity = 15.0 / 3600.0;
  hp.ratedSuctionPressure = 20e6;
  hp.maximumDischargePressure = 95e6;
  hp.ratedSuctionTemperature = 293.15;
  StationParameters& p = day.station.parameters;
  p.hpCompressorIsentropicEfficiency = 0.88;
  p.hpCompressorMotorEfficiency = 0.95;
  p.hpCompressorMaxStageRatio = 2.1;
  p.hpCompressorHeatCapacityRatio = 1.41;
  const PropertyTables& t = testing::committedProperties().tables;
  const double r = 8.314472 / 2.01588e-3;
  const double z = 0.5 * (20e6 / (densityAt(t, 20e6, 293.15) * r * 293.15) +
                          95e6 / (densityAt(t, 95e6, 293.15) * r * 293.15));
  // 95 / 20 = 4.75 takes three stages of at most 2.1.
  const double watts = z * (15.0 / 3600.0) * r * 293.15 * 3 * 1.41 / 0.41 *
                       (std::pow(4.75, 0.41 / (3 * 1.41)) - 1.0) / 0.88 / 0.95;
  const DayCost cost = dayCost(roundCosts(), day.station, day.results);
  EXPECT_NEAR(cost.sizes.hpCompressorUnitPower, watts, watts * 1e-12);
  // Two units at 1000 × (P / 10 kW)^0.5 each, installed at 1.5.
  EXPECT_NEAR(cost.capital.compressors, 1.5 * 2 * 1000.0 * std::sqrt(watts / 1000.0 / 10.0), 1e-9);
}

}  // namespace
}  // namespace h2station

// The levelised cost, worked by hand for a small made-up station whose every figure is easy to follow,
// for each way a station gets its hydrogen; a cash flow of round numbers; the net present value that the
// levelised price makes zero, with tax, inflation, a ramp-up and replacements; what utilisation, a
// demand charge and unserved kilograms do; and a compressor's rating.
#include "observers/day_cost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "observers/day_results.h"
#include "physics/property_lookups.h"
#include "station/station.h"
#include "support/test_station.h"

namespace h2station {
namespace {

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
  // Linear cost curves.
  c.storageReferenceKg = c.chillerReferenceKw = c.lh2StorageReferenceKg = c.electrolyserReferenceKw = 1.0;
  c.storageExponent = c.chillerExponent = c.lh2StorageExponent = c.electrolyserExponent = 1.0;
  c.installationFactor = 1.5;
  c.siteEquipment = 0.0;
  c.sitePreparationShare = c.engineeringShare = c.permittingShare = c.contingencyShare = 0.0;
  c.labourHoursPerYear = c.labourPerHour = 0.0;
  c.operationSharePerYear = 0.04;
  c.insuranceSharePerYear = c.propertyTaxSharePerYear = c.rentPerYear = 0.0;
  c.demandChargePerKwMonth = 0.0;
  c.gh2DeliveryEach = c.lh2DeliveryEach = c.swapEach = 0.0;
  c.unservedPenaltyPerKg = 0.0;
  c.compressorReplacementYears = c.dispenserReplacementYears = 1.0;
  c.compressorReplacementShare = c.dispenserReplacementShare = 0.0;
  c.utilisation = c.utilisationFirstYear = 1.0;
  c.rampUpYears = 0.0;
  c.discountRate = 0.1;
  c.inflation = 0.0;
  c.incomeTaxRate = 0.0;
  c.depreciationYears = 10.0;
  c.constructionYears = 0.0;
  c.lifetimeYears = 10.0;
  c.operatingDaysPerYear = 300.0;
  return c;
}

// The present value of a kg (or of 1 a year) over 10 years at 10 %: (1 − 1.1^−10) / 0.1.
constexpr double kTenYears = 6.1445671057046;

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
  day.results.summary.needed = 100.0;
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
    EXPECT_NEAR(cost.totalCapital, c.capital, 1e-9);
    EXPECT_NEAR(cost.capital.dispensers, 3000.0, 1e-12);
    EXPECT_NEAR(cost.capital.chiller, 1500.0, 1e-12);
    EXPECT_NEAR(cost.perDay.electricity, c.energyPerDay, 1e-12);
    EXPECT_EQ(cost.perDay.hydrogenBought, c.bought);
    EXPECT_NEAR(cost.perDay.hydrogen, c.hydrogenPerDay, 1e-12);
    ASSERT_TRUE(cost.perKgDefined);
    // Without tax or construction the capital is recovered as by the capital recovery factor.
    const double yearlyKg = 100.0 * 300.0;
    EXPECT_NEAR(cost.perKg.capital, c.capital / kTenYears / yearlyKg, 1e-12);
    EXPECT_NEAR(cost.perKg.maintenance, c.capital * 0.04 / yearlyKg, 1e-12);
    EXPECT_NEAR(cost.perKg.electricity, c.energyPerDay / 100.0, 1e-12);
    EXPECT_NEAR(cost.perKg.hydrogen, c.hydrogenPerDay / 100.0, 1e-12);
    EXPECT_NEAR(
        cost.perKg.total(),
        (c.capital * (1.0 / kTenYears + 0.04) + 300.0 * (c.energyPerDay + c.hydrogenPerDay)) / yearlyKg,
        1e-12);
  }
}

// One dispenser of 1000, bought in one year of construction; 100 kg a year for two years at 10 %; a rent
// of 50 a year; nothing else. The capital, spent a year before operation, is worth 1100 at its start;
// the kilograms 100 × (1/1.1 + 1/1.21) = 173.5537…; so a kg costs 1100 / 173.5537… = 6.3380952… and
// the rent 0.5.
TEST(DayCost, ACashFlowOfRoundNumbersGivesItsLevelisedCost) {
  RoundDay day = roundDay(SupplyMode::pipeline);
  for (BankClass& c : day.station.classes) c.count = 0;
  day.station.parameters.dispenserCount = 1;
  day.results.energy.peakCoolingLoad = 0.0;
  for (EnergyUse& hour : day.results.energy.hours) hour = {};
  CostInputs c = roundCosts();
  c.installationFactor = 1.0;
  c.operationSharePerYear = 0.0;
  c.pipelinePerKg = 0.0;
  c.rentPerYear = 50.0;
  c.constructionYears = 1.0;
  c.lifetimeYears = 2.0;
  c.operatingDaysPerYear = 1.0;
  const DayCost cost = dayCost(c, day.station, day.results);
  ASSERT_TRUE(cost.perKgDefined);
  EXPECT_NEAR(cost.totalCapital, 1000.0, 1e-12);
  EXPECT_NEAR(cost.perKg.capital, 1331.0 / 210.0, 1e-6);
  EXPECT_NEAR(cost.perKg.rent, 0.5, 1e-6);
  EXPECT_NEAR(cost.perKg.total(), 1331.0 / 210.0 + 0.5, 1e-6);
  EXPECT_NEAR(cost.lifetimeNeeded, 200.0, 1e-12);
}

// The levelised price makes the net present value zero: worked year by year, with income tax on the
// income after operating costs and depreciation (whose saving inflation erodes), two construction
// years, a ramp-up of the kilograms and the variable costs, and replacements of the compressors.
TEST(DayCost, TheLevelisedPriceMakesTheNetPresentValueZero) {
  RoundDay day = roundDay(SupplyMode::gh2Delivery);
  day.station.hpCompressor.units = 1;
  day.station.hpCompressor.unitCapacity = 10.0 / 3600.0;
  day.station.hpCompressor.ratedSuctionPressure = 20e6;
  day.station.hpCompressor.maximumDischargePressure = 95e6;
  day.station.hpCompressor.ratedSuctionTemperature = 293.15;
  day.results.summary.needed = 120.0;  // 20 kg unserved
  day.results.summary.gh2Deliveries = 2;
  CostInputs c = roundCosts();
  c.siteEquipment = 500.0;
  c.contingencyShare = 0.2;
  c.labourHoursPerYear = 100.0;
  c.labourPerHour = 3.0;
  c.insuranceSharePerYear = 0.01;
  c.propertyTaxSharePerYear = 0.02;
  c.rentPerYear = 40.0;
  c.demandChargePerKwMonth = 2.0;
  c.gh2DeliveryEach = 30.0;
  c.unservedPenaltyPerKg = 12.0;
  c.compressorReplacementYears = 3.0;
  c.compressorReplacementShare = 0.25;
  c.utilisationFirstYear = 0.3;
  c.utilisation = 0.9;
  c.rampUpYears = 3.0;
  c.inflation = 0.02;
  c.incomeTaxRate = 0.25;
  c.depreciationYears = 7.0;
  c.constructionYears = 2.0;
  const DayCost cost = dayCost(c, day.station, day.results);
  ASSERT_TRUE(cost.perKgDefined);
  ASSERT_GT(cost.capital.compressors, 0.0);
  const double price = cost.perKg.total();
  const double r = 0.1;
  double npv = 0.0;
  for (int year = 1; year <= 2; ++year)  // the construction years, at their starts
    npv -= cost.totalCapital / 2.0 * std::pow(1.0 + r, year);
  const double peakKw = 1.0;  // each hour 1 kWh of precooling
  for (int year = 1; year <= 10; ++year) {
    const double u = year <= 3 ? 0.3 + 0.2 * (year - 1) : 0.9;  // three years of ramp-up
    const double days = 300.0 * u;
    const double variable = days * (4.8 + 100.0 * 8.0 + 2 * 30.0 + 20.0 * 12.0);
    const double fixed = 100.0 * 3.0 + cost.capital.total() * 0.04 + cost.totalCapital * 0.03 + 40.0 +
                         2.0 * peakKw * 12.0 + (year % 3 == 0 ? 0.25 * cost.capital.compressors : 0.0);
    const double income = price * days * 120.0 - variable - fixed;
    const double depreciation = year <= 7 ? cost.totalCapital / 7.0 : 0.0;  // in money of its year
    const double tax = 0.25 * (income - depreciation / std::pow(1.02, year));
    npv += (income - tax) / std::pow(1.0 + r, year);
  }
  EXPECT_NEAR(npv, 0.0, 1e-6 * cost.totalCapital);
  EXPECT_NEAR(cost.totalCapital, 1.2 * cost.capital.total(), 1e-9);
  EXPECT_NEAR(cost.perKg.unserved, 20.0 * 12.0 / 120.0, 1e-12);
  EXPECT_NEAR(cost.perKg.deliveries, 60.0 / 120.0, 1e-12);
}

// Half the use: the capital and the fixed costs per kg double, the variable ones stay.
TEST(DayCost, HalvingTheUtilisationDoublesTheCapitalAndFixedPartsPerKg) {
  const RoundDay day = roundDay(SupplyMode::gh2Delivery);
  CostInputs c = roundCosts();
  c.labourHoursPerYear = 100.0;
  c.labourPerHour = 3.0;
  c.incomeTaxRate = 0.3;
  c.constructionYears = 1.0;
  c.utilisation = c.utilisationFirstYear = 0.8;
  const DayCost full = dayCost(c, day.station, day.results);
  c.utilisation = c.utilisationFirstYear = 0.4;
  const DayCost half = dayCost(c, day.station, day.results);
  EXPECT_NEAR(half.perKg.capital, 2.0 * full.perKg.capital, 1e-12);
  EXPECT_NEAR(half.perKg.fixedOperation(), 2.0 * full.perKg.fixedOperation(), 1e-12);
  EXPECT_GT(full.perKg.labour, 0.0);
  EXPECT_NEAR(half.perKg.electricity, full.perKg.electricity, 1e-12);
  EXPECT_NEAR(half.perKg.hydrogen, full.perKg.hydrogen, 1e-12);
}

// A demand charge prices the busiest hour's mean power each month, in the electricity part.
TEST(DayCost, ADemandChargeShowsInTheElectricity) {
  RoundDay day = roundDay(SupplyMode::gh2Delivery);
  day.results.energy.hours[17].hpCompressor = 36e6;  // 10 kWh more in hour 17: 11 kW
  CostInputs c = roundCosts();
  const DayCost without = dayCost(c, day.station, day.results);
  c.demandChargePerKwMonth = 10.0;
  const DayCost with = dayCost(c, day.station, day.results);
  EXPECT_NEAR(with.perDay.peakPower, 11000.0, 1e-9);
  EXPECT_NEAR(with.yearlyDemandCharge, 10.0 * 11.0 * 12.0, 1e-9);
  EXPECT_NEAR(with.perKg.demandCharge, 1320.0 / (100.0 * 300.0), 1e-12);
  EXPECT_NEAR(with.perKg.electricityTotal() - without.perKg.electricityTotal(), 1320.0 / 30000.0, 1e-12);
  EXPECT_NEAR(with.perKg.total() - without.perKg.total(), 1320.0 / 30000.0, 1e-12);
}

// A day that fails to dispense what was needed costs at least as much per kg needed as the same day
// served in full, when an unserved kg costs at least what a dispensed one spends; the penalty is apart.
TEST(DayCost, UnservedKilogramsCannotLowerTheCost) {
  RoundDay served = roundDay(SupplyMode::gh2Delivery);
  RoundDay failed = served;
  failed.results.summary.dispensed = 70.0;
  CostInputs c = roundCosts();
  c.unservedPenaltyPerKg = 8.0;  // the hydrogen's price
  const DayCost full = dayCost(c, served.station, served.results);
  const DayCost part = dayCost(c, failed.station, failed.results);
  EXPECT_EQ(full.perKg.unserved, 0.0);
  EXPECT_NEAR(part.perKg.unserved, 30.0 * 8.0 / 100.0, 1e-12);
  EXPECT_NEAR(part.perDay.unserved, 30.0, 1e-12);
  EXPECT_NEAR(part.perKg.capital, full.perKg.capital, 1e-12);  // per kg needed, not dispensed
  EXPECT_GE(part.perKg.total(), full.perKg.total() - 1e-12);
}

// On a cost curve the price per unit holds at the reference size and scales by (size / reference)^(n − 1).
TEST(DayCost, ACostCurvePricesEachSizeFromItsReference) {
  const RoundDay day = roundDay(SupplyMode::lh2Delivery);
  CostInputs c = roundCosts();
  c.chillerReferenceKw = 10.0;  // the 20 kW chiller is twice the reference
  c.chillerExponent = 0.5;
  c.storageReferenceKg = 2 * 10.0 + 3 * 12.0 + 4 * 20.0;  // at the reference: as linear
  c.storageExponent = 0.6;
  c.lh2StorageReferenceKg = 400.0;  // 100 kg, a quarter of it
  c.lh2StorageExponent = 0.6;
  const DayCost cost = dayCost(c, day.station, day.results);
  EXPECT_NEAR(cost.capital.chiller, 1.5 * 50.0 * 20.0 * std::pow(2.0, -0.5), 1e-9);
  EXPECT_NEAR(cost.capital.storage, 1.5 * (2000.0 + 300.0 + 4000.0), 1e-9);
  EXPECT_NEAR(cost.capital.lh2Storage, 1.5 * 3.0 * 100.0 * std::pow(0.25, -0.4), 1e-9);
}

TEST(DayCost, ReplacementsFallEveryIntervalBeforeTheLastYear) {
  RoundDay day = roundDay(SupplyMode::gh2Delivery);
  CostInputs c = roundCosts();
  c.dispenserReplacementYears = 4.0;  // years 4 and 8 of 10
  c.dispenserReplacementShare = 0.5;
  const DayCost cost = dayCost(c, day.station, day.results);
  const double each = 0.5 * 3000.0;
  EXPECT_NEAR(cost.perKg.replacements,
              (each / std::pow(1.1, 4) + each / std::pow(1.1, 8)) / (30000.0 * kTenYears), 1e-12);
}

TEST(DayCost, ADayThatNeededNothingHasNoCostPerKg) {
  RoundDay day = roundDay(SupplyMode::gh2Delivery);
  day.results.summary.needed = 0.0;
  day.results.summary.dispensed = 0.0;
  const DayCost cost = dayCost(roundCosts(), day.station, day.results);
  EXPECT_FALSE(cost.perKgDefined);
  EXPECT_GT(cost.totalCapital, 0.0);  // the station still costs its capital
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

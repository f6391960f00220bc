// The day's energy: it observes and never changes the day, it is what the formula gives for the state
// the compressors worked between, it lies between the isothermal minimum and three times it, and every
// consumer spends what its key says.
#include "observers/day_energy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/units.h"
#include "day/day_form.h"
#include "day/day_loop.h"
#include "io/station_file.h"
#include "observers/day_cost.h"
#include "observers/day_results.h"
#include "observers/time_series.h"
#include "physics/property_lookups.h"
#include "station/station.h"
#include "support/test_station.h"

namespace h2station {
namespace {

constexpr double kGasConstant = 8.314472 / 2.01588e-3;  // J/(kg·K) of hydrogen

double kilowattHours(double joules) {
  return joules / 3.6e6;
}

// One example day with settings over its station file, its results (energy and each step's power
// included), its time series and whatever else watched it.
struct EnergyDay {
  ResolvedStation resolved;
  std::unique_ptr<Station> station = std::make_unique<Station>();
  DayResults results;
  TimeSeriesRecorder series;
};

std::unique_ptr<EnergyDay> runExample(const std::string& example, const std::vector<std::string>& settings,
                                      DayObserver* watch = nullptr) {
  auto day = std::make_unique<EnergyDay>();
  day->resolved = resolveStationFile(testing::exampleStationFile(example), settings);
  if (day->resolved.refused()) throw std::runtime_error(problemLine(day->resolved.problems.front()));
  fillStation(day->resolved, *day->station);
  ResultsObserver collector(day->results, {.energy = true, .stepPower = true});
  std::vector<DayObserver*> observers{&collector, &day->series};
  if (watch != nullptr) observers.push_back(watch);
  if (auto problem = runDayForm(*day->station, chooseDayForm(day->station->parameters), observers))
    throw std::runtime_error(*problem);
  return day;
}

double compression(const DayEnergy& energy) {
  return energy.total.hpCompressor + energy.total.mpCompressor;
}

TEST(DayEnergy, NoCompressorRunningSpendsNoCompressionEnergy) {
  for (const auto& [example, settings] :
       {std::pair<std::string, std::vector<std::string>>{"bank-only", {}},
        {"gh2-delivery", {"compressors.hp.units=0", "compressors.mp.units=0"}}}) {
    SCOPED_TRACE(example);
    const auto day = runExample(example, settings);
    const DayEnergy& energy = day->results.energy;
    EXPECT_EQ(energy.total.hpCompressor, 0.0);
    EXPECT_EQ(energy.total.mpCompressor, 0.0);
    for (std::size_t i = 0; i < energy.hpPower.size(); ++i)
      ASSERT_EQ(energy.hpPower[i] + energy.mpPower[i], 0.0);
    EXPECT_GT(energy.total.precooling, 0.0) << "the day dispensed, so the chiller worked";
  }
}

// The energy observes: a compressor of half the efficiency spends twice as much on a day whose every
// flow, state and row is the same.
TEST(DayEnergy, HalvingTheIsentropicEfficiencyDoublesTheCompressionEnergyAndChangesNoFlow) {
  const auto full = runExample("gh2-delivery", {});
  const auto half = runExample("gh2-delivery", {"compressors.hp.isentropic_efficiency=0.44",
                                                "compressors.mp.isentropic_efficiency=0.44"});
  ASSERT_GT(full->results.energy.total.hpCompressor, 0.0);
  ASSERT_GT(full->results.energy.total.mpCompressor, 0.0);
  EXPECT_NEAR(half->results.energy.total.hpCompressor / full->results.energy.total.hpCompressor, 2.0, 1e-12);
  EXPECT_NEAR(half->results.energy.total.mpCompressor / full->results.energy.total.mpCompressor, 2.0, 1e-12);
  EXPECT_EQ(half->results.energy.total.precooling, full->results.energy.total.precooling);
  EXPECT_TRUE(half->series.values() == full->series.values()) << "the time series moved";
  EXPECT_EQ(half->results.summary.hpCompressor.mass, full->results.summary.hpCompressor.mass);
  EXPECT_EQ(half->results.summary.dispensed, full->results.summary.dispensed);
  EXPECT_EQ(half->results.summary.storageEnd, full->results.summary.storageEnd);
}

// Watches the first step in which the HP compressor moves gas up a ratio that takes more than one
// stage, from the banks the compressor works between as the station holds them.
class FirstHpCompression final : public DayObserver {
 public:
  void stepEnded(const Station& station) override {
    const RefillCompressor& c = station.hpCompressor;
    if (found || !c.active || c.sourceBank <= 0 || c.targetBank <= 0 || !(c.massFlow > 0.0)) return;
    const BankSnapshot& source = bankClass(station, kMediumPressure).banks[c.sourceBank].stepStart;
    const BankSnapshot& target = bankClass(station, kHighPressure).banks[c.targetBank].stepStart;
    if (target.pressure / source.pressure < 2.1 * 1.001) return;
    found = true;
    step = station.state.stepCount;
    mass = c.massFlow * station.state.timeStep;
    suctionPressure = source.pressure;
    suctionTemperature = source.temperature;
    dischargePressure = target.pressure;
    const PropertyTables& t = tables(station);
    suctionDensity = densityAt(t, suctionPressure, suctionTemperature);
    dischargeDensity = densityAt(t, dischargePressure, suctionTemperature);
  }
  bool found = false;
  int step = 0;
  double mass = 0.0, suctionPressure = 0.0, suctionTemperature = 0.0, dischargePressure = 0.0;
  double suctionDensity = 0.0, dischargeDensity = 0.0;
};

TEST(DayEnergy, AStepsCompressionIsTheFormulaForTheBanksItRunsBetween) {
  FirstHpCompression watch;
  const auto day = runExample("gh2-delivery", {}, &watch);
  ASSERT_TRUE(watch.found) << "the HP compressor never ran across more than one stage";
  const double t = watch.suctionTemperature;
  const double ratio = watch.dischargePressure / watch.suctionPressure;
  const double z = 0.5 * (watch.suctionPressure / (watch.suctionDensity * kGasConstant * t) +
                          watch.dischargePressure / (watch.dischargeDensity * kGasConstant * t));
  // Stages of at most 2.1 each: two up to 2.1², three up to 2.1³ (and, in this station, no more).
  ASSERT_LT(ratio, 2.1 * 2.1 * 2.1);
  const int stages = ratio <= 2.1 * 2.1 ? 2 : 3;
  const double k = 1.41;
  const double joules = z * watch.mass * kGasConstant * t * stages * k / (k - 1.0) *
                        (std::pow(ratio, (k - 1.0) / (stages * k)) - 1.0) / 0.88 / 0.95;
  const DayEnergy& energy = day->results.energy;
  ASSERT_GE(energy.hpPower.size(), static_cast<std::size_t>(watch.step));
  const std::size_t index = static_cast<std::size_t>(watch.step) - 1;
  EXPECT_EQ(energy.powerTime[index], watch.step * 1.0);
  EXPECT_NEAR(energy.hpPower[index] * 1.0, joules, joules * 1e-12);
}

// Sums, from the entries the compressors posted, the isothermal work between their suction and
// discharge, and the mass they moved.
class IsothermalWork final : public DayObserver {
 public:
  void stepEnded(const Station& station) override {
    for (const LedgerEntry& e : station.ledger.entries) {
      if ((e.by != Mover::hpCompressor && e.by != Mover::mpCompressor) || e.from.kind != PlaceKind::bank ||
          !(e.mass > 0.0))
        continue;
      mass += e.mass;
      if (!(e.dischargePressure > e.suctionPressure)) continue;
      const PropertyTables& t = tables(station);
      const double zs = e.suctionPressure / (densityAt(t, e.suctionPressure, e.suctionTemperature) *
                                             kGasConstant * e.suctionTemperature);
      const double zd = e.dischargePressure / (densityAt(t, e.dischargePressure, e.suctionTemperature) *
                                               kGasConstant * e.suctionTemperature);
      work += 0.5 * (zs + zd) * e.mass * kGasConstant * e.suctionTemperature *
              std::log(e.dischargePressure / e.suctionPressure);
    }
  }
  double work = 0.0;  // J
  double mass = 0.0;  // kg
};

class ExampleEnergy : public ::testing::TestWithParam<std::string> {};

TEST_P(ExampleEnergy, CompressionLiesBetweenTheIsothermalMinimumAndThreeTimesIt) {
  IsothermalWork isothermal;
  const auto day = runExample(GetParam(), {}, &isothermal);
  const DayEnergy& energy = day->results.energy;
  const DaySummary& summary = day->results.summary;
  EXPECT_NEAR(isothermal.mass, summary.hpCompressor.mass + summary.mpCompressor.mass, 1e-9);
  if (isothermal.mass > 0.0) {
    EXPECT_GT(compression(energy), isothermal.work);
    EXPECT_LT(compression(energy), 3.0 * isothermal.work);
  } else {
    EXPECT_EQ(compression(energy), 0.0);
  }
  // The hours add up to the day, and the steps' power to its compression.
  EnergyUse hours;
  for (const EnergyUse& hour : energy.hours) {
    hours.hpCompressor += hour.hpCompressor;
    hours.precooling += hour.precooling;
    hours.lh2Pump += hour.lh2Pump;
    hours.production += hour.production;
  }
  EXPECT_EQ(hours.hpCompressor, energy.total.hpCompressor);
  EXPECT_EQ(hours.precooling, energy.total.precooling);
  double stepped = 0.0;
  for (std::size_t i = 0; i < energy.powerTime.size(); ++i) stepped += energy.hpPower[i] + energy.mpPower[i];
  EXPECT_NEAR(stepped, compression(energy), 1e-6 * compression(energy) + 1e-9);
  EXPECT_EQ(energy.powerTime.size(), static_cast<std::size_t>(day->station->state.stepCount));
  // The pump and the production spend their keys' energy on every kilogram.
  EXPECT_NEAR(kilowattHours(energy.total.lh2Pump), 0.5 * summary.lh2Pumped,
              1e-11 * summary.lh2Pumped + 1e-12);
  EXPECT_NEAR(kilowattHours(energy.total.production), 55.0 * summary.produced,
              1e-11 * 55.0 * summary.produced + 1e-12);
}

std::vector<std::string> exampleNames() {
  return {"bank-only", "booster-compressor", "booster-lh2-pump", "booster-trailer-groups", "gh2-delivery",
          "lh2-pump",  "onsite-production",  "pipeline",         "trailer-groups",         "trailer-swap"};
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleEnergy, ::testing::ValuesIn(exampleNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// The chiller spends the heat it takes over its COP, and its standby in each hour with vehicles.
TEST(DayEnergy, TheChillerSpendsTheHeatOverItsCopAndItsStandbyInEveryHourWithVehicles) {
  const auto plain = runExample("gh2-delivery", {});
  const auto cop = runExample("gh2-delivery", {"fill.chiller_cop=2.5"});
  const auto standby = runExample("gh2-delivery", {"fill.chiller_standby_kw=3"});
  const auto warm = runExample("gh2-delivery", {"fill.precool_c=20"});  // the ambient temperature
  const double heat = plain->results.energy.total.precooling;
  ASSERT_GT(heat, 0.0);
  EXPECT_NEAR(cop->results.energy.total.precooling, heat / 2.5, heat * 1e-12);
  int openHours = 0;
  for (int h = 0; h < kHoursPerDay; ++h) {
    const bool open = plain->station->demand.vehiclesPerHour[h] > 0;
    openHours += open ? 1 : 0;
    EXPECT_NEAR(kilowattHours(standby->results.energy.hours[h].precooling -
                              plain->results.energy.hours[h].precooling),
                open ? 3.0 : 0.0, 1e-9)
        << "hour " << h;
  }
  EXPECT_GT(openHours, 0);
  EXPECT_EQ(warm->results.energy.total.precooling, 0.0);
  // About 0.25 kWh a kg from 20 °C to −40 °C: c_p of some 14.5 kJ/(kg·K) over 60 K at COP 1.
  const double perKg = kilowattHours(heat) / plain->results.summary.dispensed;
  EXPECT_GT(perKg, 0.2);
  EXPECT_LT(perKg, 0.3);
  // The chiller's peak load is the heat of its busiest second: no less than the mean of the seconds
  // of the fills, no more than the day's heat.
  double fillSeconds = 0.0;
  for (const FillRecord& fill : plain->results.fills)
    if (fill.fill > 0) fillSeconds += fill.endTime - fill.startTime;
  const double peak = plain->results.energy.peakCoolingLoad;
  EXPECT_GE(peak * fillSeconds, heat);
  EXPECT_LT(peak, heat);
}

// A run of days: every hour of the run its own, each day the sum of its hours with the chiller's standby
// in the hours its schedule has vehicles, and the cost taken over the run's mean day.
TEST(DayEnergy, ARunOfDaysKeepsEveryHourAndPricesItsMeanDay) {
  const auto run = runExample("gh2-delivery", {"day.days=2", "fill.chiller_standby_kw=2"});
  const DayEnergy& energy = run->results.energy;
  ASSERT_EQ(energy.hours.size(), 48u);
  ASSERT_EQ(energy.days.size(), 2u);
  for (int d = 0; d < 2; ++d) {
    double hours = 0.0;
    for (int h = 0; h < 24; ++h) hours += energy.hours[24 * d + h].total();
    EXPECT_NEAR(energy.days[d].total(), hours, 1e-9 * hours) << "day " << d + 1;
  }
  EXPECT_NEAR(energy.total.total(), energy.days[0].total() + energy.days[1].total(), 1e-6);
  EXPECT_GT(energy.days[1].mpCompressor, 0.0) << "the second day compresses too";
  // The standby of each open hour: the hour's precooling is at least 2 kWh.
  for (int h = 0; h < 24; ++h) {
    if (run->station->demand.vehiclesPerHour[h] > 0) {
      EXPECT_GE(kilowattHours(energy.hours[24 + h].precooling), 2.0) << "hour " << h;
    }
  }
  CostInputs costs = run->resolved.cost;
  costs.electricityPerKwh.fill(0.5);
  const DayCost cost = dayCost(costs, *run->station, run->results);
  EXPECT_NEAR(cost.perDay.dispensed, run->results.summary.dispensed / 2.0, 1e-9);
  EXPECT_NEAR(cost.perDay.electricity, 0.5 * kilowattHours(energy.total.total()) / 2.0, 1e-9);
  EXPECT_NEAR(cost.perDay.hydrogenBought, run->results.summary.dispensed / 2.0, 1e-9);
}

TEST(DayEnergy, EveryEnergyKeyOutsideItsRangeIsOneLineNamingIt) {
  const struct {
    std::vector<std::string> settings;
    std::string line;
  } cases[] = {
      {{"compressors.hp.isentropic_efficiency=0"},
       "--set: compressors.hp.isentropic_efficiency: is 0; it must be above 0 and at most 1"},
      {{"compressors.mp.isentropic_efficiency=1.2"},
       "--set: compressors.mp.isentropic_efficiency: is 1.2; it must be above 0 and at most 1"},
      {{"compressors.mp.motor_efficiency=-0.5"},
       "--set: compressors.mp.motor_efficiency: is -0.5; it must be above 0 and at most 1"},
      {{"compressors.hp.max_stage_ratio=1"},
       "--set: compressors.hp.max_stage_ratio: is 1; it must be above 1"},
      {{"compressors.mp.heat_capacity_ratio=1"},
       "--set: compressors.mp.heat_capacity_ratio: is 1; it must be above 1 and at most 1.67"},
      {{"fill.chiller_cop=0"}, "--set: fill.chiller_cop: is 0; it must be above 0"},
      {{"fill.chiller_standby_kw=-1"}, "--set: fill.chiller_standby_kw: is -1 kW; it must be at least 0"},
      {{"supply=\"onsite-production\"", "production.energy_kwh_per_kg=-55"},
       "--set: production.energy_kwh_per_kg: is -55 kWh/kg; it must be at least 0"},
      {{"supply=\"lh2-delivery\"", "lh2.tank_count=1", "lh2.pump_energy_kwh_per_kg=-1"},
       "--set: lh2.pump_energy_kwh_per_kg: is -1 kWh/kg; it must be at least 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const ResolvedStation resolved =
        resolveStationFile(testing::exampleStationFile("gh2-delivery"), c.settings);
    std::vector<std::string> errors;
    for (const StationProblem& problem : resolved.problems)
      if (problem.severity == Severity::error) errors.push_back(problemLine(problem));
    EXPECT_EQ(errors, std::vector<std::string>{c.line});
  }
}

}  // namespace
}  // namespace h2station

// The booster form of the day: no HP storage; a vehicle is filled from the MP and LP banks and then,
// once no bank can fill it any further, directly by the HP compressor working as a booster (or by the
// LH2 pump). Most stations here are the booster example without supply and without MP compressor, so
// that only the booster moves gas out of the banks.
#include "dispensing/booster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "day/day_loop.h"
#include "dispensing/dispensing.h"
#include "physics/property_lookups.h"
#include "physics/valve.h"
#include "station/bank_records.h"
#include "station/day_state.h"
#include "station/station.h"
#include "station/supply_records.h"
#include "support/variant_test_helpers.h"

namespace h2station {
namespace {

using namespace testing;
using namespace testing::variant;

constexpr double kIdleHoseTemperature = 273.15;  // K
constexpr double kRampStep = 20e6 / 60.0;        // Pa per step at the example's 20 MPa/min

TestStation boosterStation(ParameterChanges changes = {}) {
  changes.emplace("supply", 0);  // no supply
  changes.emplace("compressors.mp.units", 0);
  return exampleStation("booster-compressor", kBooster, changes);
}

// MP banks at 30, 34 and 32 MPa and LP banks at 15 MPa: none can fill a vehicle that arrives at 33 MPa
// (none is above 33 + 1.5 MPa), so its fill is direct from its first step; the booster (two units of
// 30 kg/h, suction above 10 MPa) draws from the MP banks. Two dispensers.
TestStation directFillStation(const ParameterChanges& changes = {}) {
  TestStation test = boosterStation(changes);
  setPressures(*test, kMediumPressure, 1, {30, 34, 32});
  setRangePressure(*test, kLowPressure, 1, 5, 15);
  scheduleArrival(*test, vehicleMassAt(*test, 33 * kMPa));
  return test;
}

std::vector<double> bankMasses(const Station& station, int code) {
  const BankClass& c = bankClass(station, code);
  std::vector<double> masses;
  for (int b = 1; b <= c.count; ++b) masses.push_back(c.banks[b].mass);
  return masses;
}

double highestStepStartPressure(const Station& station, int code) {
  const BankClass& c = bankClass(station, code);
  double highest = 0.0;
  for (int b = 1; b <= c.count; ++b) highest = std::max(highest, c.banks[b].stepStart.pressure);
  return highest;
}

TEST(BoosterForm, HasNoHpBanksOrHpColumnsWhateverTheFileGives) {
  struct Case {
    const char* name;
    const char* example;
    DayForm form;
    int hpBanksInFile;
    double hpPressure, hpVolume;  // Pa, m³ the run uses
  };
  // The file gives HP banks of 88 MPa and 0.35 m³.
  const std::vector<Case> cases = {
      {"booster, file without HP banks", "booster-compressor", kBooster, 0, 1e8, 1.0},
      {"booster, file with 4 HP banks", "booster-compressor", kBooster, 4, 1e8, 1.0},
      {"booster with trailer groups, file without HP banks", "booster-trailer-groups",
       kBoosterWithTrailerGroups, 0, 88e6, 0.35},
      {"booster with trailer groups, file with 4 HP banks", "booster-trailer-groups",
       kBoosterWithTrailerGroups, 4, 88e6, 0.35},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestStation test = exampleStation(
        c.example, c.form,
        {{"banks.hp.count", c.hpBanksInFile}, {"banks.hp.pressure_mpa", 88}, {"banks.hp.volume_m3", 0.35}});
    Station& s = *test;
    // The parameters stay as given; the form lays out its HP class.
    EXPECT_EQ(s.parameters.hpBankCount, c.hpBanksInFile);
    EXPECT_DOUBLE_EQ(s.parameters.hpBankPressure, 88e6);
    EXPECT_EQ(bankClass(s, kHighPressure).count, 0);
    EXPECT_EQ(bankClass(s, kHighPressure).banks.size(), 1u);  // only the no-bank entry
    EXPECT_DOUBLE_EQ(bankClass(s, kHighPressure).nominalPressure, c.hpPressure);
    EXPECT_DOUBLE_EQ(bankClass(s, kHighPressure).volume, c.hpVolume);
    for (int step = 1; step <= 20; ++step) runStep(s, test.observers());
    const std::vector<std::string> lines = timeSeriesLines(test);
    ASSERT_EQ(lines.size(), 2u);  // the header and the idle row at 20 s
    EXPECT_EQ(lines[0].find("HP"), std::string::npos) << lines[0];
    const std::vector<std::string> titles = csvFields(lines[0]);
    const size_t banks =
        static_cast<size_t>(bankClass(s, kMediumPressure).count + bankClass(s, kLowPressure).count);
    EXPECT_EQ(titles.size(), 2 + 3 * banks + 16);
    EXPECT_EQ(titles.at(2), "MP1 press");
    EXPECT_EQ(csvFields(lines[1]).size(), titles.size());
  }
}

TEST(ValveUpstreamPressure, IsThePressureAtWhichTheValvePassesTheFlow) {
  // 0.01 kg/s through the valve of a 5 kg tank into 30 MPa at 273.15 K: 433.2 m³/h at normal
  // conditions, 2930 × 0.05 = 146.5 for the valve.
  const double normalFlow = 0.01 / 0.0831 * 3600.0;
  const double expected = std::sqrt(30e6 * 30e6 + normalFlow * normalFlow * 0.06896265560165975 * 273.15 *
                                                      1e12 / (146.5 * 146.5));
  EXPECT_NEAR(valveUpstreamPressure(5.0, 0.01, 30e6, 273.15), expected, 1e-6);
  struct Case {
    double capacity, flow, downstream, temperature;
  };
  const std::vector<Case> cases = {{5.0, 0.01, 30e6, 273.15},
                                   {5.0, 0.0005, 70e6, 233.15},
                                   {10.0, 0.05, 2e6, 293.15},
                                   {5.0, 1e-4, 45e6, 233.15}};
  for (const Case& c : cases) {
    const double upstream = valveUpstreamPressure(c.capacity, c.flow, c.downstream, c.temperature);
    EXPECT_GT(upstream, c.downstream);
    EXPECT_NEAR(valveFlow(c.capacity, upstream, c.downstream, c.temperature), c.flow, 1e-6 * c.flow)
        << c.flow << " kg/s into " << c.downstream << " Pa";
  }
}

TEST(BoosterForm, AFillThatNoBankCanServeIsDirectFromItsFirstStepAtTheIdleHoseTemperature) {
  TestStation test = directFillStation();
  Station& s = *test;
  EXPECT_EQ(s.dispensers[0].hoseTemperature, kIdleHoseTemperature);  // before the first fill of the day
  const double m0 = s.demand.initialMass[0][1];
  const double p0 = pressureAt(tables(s), m0 / s.vehicles[0].volume, s.parameters.ambientTemperature);
  runStep(s, test.observers());
  ASSERT_EQ(s.dispensers[0].fillState, FillState::filling);
  EXPECT_EQ(s.dispensers[0].boosterPhase, BoosterPhase::direct);
  EXPECT_EQ(s.dispensers[0].cascadeExhausted, 1);
  EXPECT_EQ(s.dispensers[0].activeBankClass, 0);
  EXPECT_EQ(s.dispensers[0].activeBank, 0);
  EXPECT_EQ(s.dispensers[0].hoseTemperature, kIdleHoseTemperature);
  EXPECT_DOUBLE_EQ(s.vehicles[0].initialPressure, p0);
  // The ramp target has risen once from the vehicle's pressure; the limit follows from the valve at the
  // idle hose temperature, for both dispensers.
  EXPECT_DOUBLE_EQ(s.dispensers[0].rampTargetPressure, p0 + kRampStep);
  const double limit = 2 * std::min(valveFlow(5.0, p0 + kRampStep, p0, kIdleHoseTemperature), 5.0 - m0);
  EXPECT_DOUBLE_EQ(s.dispensers[0].directFlowLimit, limit);
  // The booster draws from the highest MP bank (34 MPa).
  const RefillCompressor& booster = s.hpCompressor;
  EXPECT_EQ(booster.active, 1);
  EXPECT_EQ(booster.sourceBank, 2);
  EXPECT_EQ(booster.targetBank, 0);
  const double swept = bankClass(s, kMediumPressure).banks[2].stepStart.density * booster.volumetricCapacity;
  const double flow = std::min({swept, booster.massCapacity, limit});
  EXPECT_DOUBLE_EQ(booster.massFlow, flow);
  EXPECT_DOUBLE_EQ(s.dispensers[0].directFlowPerDispenser, flow / 2);
  EXPECT_DOUBLE_EQ(s.dispensers[0].dispenserFlow, flow / 2);
  EXPECT_DOUBLE_EQ(s.dispensers[0].hosePressure,
                   valveUpstreamPressure(5.0, flow / 2, p0, kIdleHoseTemperature));
}

TEST(BoosterForm, ADirectFillDrawsFromTheHighestMpBankIntoEveryDispensersVehicle) {
  TestStation test = directFillStation();
  Station& s = *test;
  const std::vector<double> lpMasses = bankMasses(s, kLowPressure);
  int directSteps = 0;
  while (s.state.stepCount < 600) {
    const std::vector<double> mpBefore = bankMasses(s, kMediumPressure);
    const double dispensedBefore = s.state.dispensedTotal;
    const bool arrival = s.dispensers[0].fillState != FillState::filling;
    const double vehicleBefore = s.vehicles[0].mass;
    runStep(s, test.observers());
    if (s.dispensers[0].fillState != FillState::filling) break;
    ++directSteps;
    SCOPED_TRACE("step " + std::to_string(s.state.stepCount));
    ASSERT_EQ(s.dispensers[0].boosterPhase, BoosterPhase::direct);
    EXPECT_EQ(s.dispensers[0].activeBank, 0);
    EXPECT_EQ(s.dispensers[0].activeBankClass, 0);
    EXPECT_EQ(s.dispensers[0].hoseTemperature, kIdleHoseTemperature);
    const RefillCompressor& booster = s.hpCompressor;
    ASSERT_EQ(booster.active, 1);
    ASSERT_GE(booster.sourceBank, 1);
    const BankClass& mp = bankClass(s, kMediumPressure);
    EXPECT_EQ(mp.banks[booster.sourceBank].stepStart.pressure, highestStepStartPressure(s, kMediumPressure));
    EXPECT_GT(booster.massFlow, 0.0);
    // What the source bank gives is what the two vehicles receive.
    const std::vector<double> mpAfter = bankMasses(s, kMediumPressure);
    for (int b = 1; b <= mp.count; ++b) {
      const double given = b == booster.sourceBank ? booster.massFlow : 0.0;
      EXPECT_NEAR(mpBefore[b - 1] - mpAfter[b - 1], given, 1e-12) << "MP bank " << b;
    }
    EXPECT_DOUBLE_EQ(s.dispensers[0].dispenserFlow, booster.massFlow / 2);
    EXPECT_NEAR(s.state.dispensedTotal - dispensedBefore, booster.massFlow, 1e-12);
    EXPECT_NEAR(s.vehicles[0].mass - (arrival ? s.vehicles[0].initialMass : vehicleBefore),
                booster.massFlow / 2, 1e-12);
    if (HasFailure()) return;
  }
  EXPECT_GT(directSteps, 100);
  EXPECT_GT(s.state.dispensedAtSocLimit, 0.0) << "the fill ends at the state-of-charge target";
  EXPECT_EQ(bankMasses(s, kLowPressure), lpMasses) << "with MP banks the LP banks are never drawn";
  runStep(s, test.observers());
  EXPECT_EQ(s.dispensers[0].boosterPhase, BoosterPhase::cascade);
  EXPECT_EQ(s.hpCompressor.active, 0);
  EXPECT_EQ(s.hpCompressor.massFlow, 0.0);
}

TEST(BoosterForm, AFillThatHasLeftTheCascadeNeverReturnsToIt) {
  TestStation test = boosterStation();
  Station& s = *test;
  scheduleArrival(s, vehicleMassAt(s, 10 * kMPa));  // the full banks (MP 45, LP 20 MPa) fill it first
  int cascadeSteps = 0;
  while (s.dispensers[0].boosterPhase == BoosterPhase::cascade && s.state.stepCount < 400) {
    runStep(s, test.observers());
    ASSERT_EQ(s.dispensers[0].fillState, FillState::filling);
    if (s.dispensers[0].boosterPhase == BoosterPhase::cascade) {
      EXPECT_NE(s.dispensers[0].activeBank, 0);
      ++cascadeSteps;
    }
  }
  ASSERT_EQ(s.dispensers[0].boosterPhase, BoosterPhase::direct);
  EXPECT_GT(cascadeSteps, 30);
  EXPECT_EQ(s.dispensers[0].hoseTemperature, s.parameters.precoolTemperature) << "kept from the cascade";
  // MP bank 1 well above the hose would serve the cascade again, the other two could not: in the
  // direct phase the selection picks bank 1 and drops it at once, so it gives no gas, and the booster
  // draws from the next highest.
  setBankState(s, kMediumPressure, 1, s.dispensers[0].hosePressure + 10 * kMPa);
  setBankState(s, kMediumPressure, 2, s.vehicles[0].pressure);
  setBankState(s, kMediumPressure, 3, s.vehicles[0].pressure);
  for (int step = 0; step < 10; ++step) {
    const double bankBefore = bankClass(s, kMediumPressure).banks[1].mass;
    runStep(s, test.observers());
    ASSERT_EQ(s.dispensers[0].fillState, FillState::filling);
    EXPECT_EQ(s.dispensers[0].boosterPhase, BoosterPhase::direct);
    EXPECT_EQ(s.dispensers[0].activeBank, 0);
    EXPECT_EQ(s.dispensers[0].activeBankClass, 0);
    EXPECT_EQ(bankClass(s, kMediumPressure).banks[1].mass, bankBefore);
    EXPECT_NE(s.hpCompressor.sourceBank, 1);
    EXPECT_GT(s.dispensers[0].dispenserFlow, 0.0);
    EXPECT_EQ(s.dispensers[0].hoseTemperature, s.parameters.precoolTemperature);
  }
}

TEST(BoosterForm, TheRampTargetWaitsWhileItIsMoreThan7MPaAheadOfTheHose) {
  // A booster of 2 × 1 kg/h cannot follow the ramp: the hose stays just above the vehicle.
  TestStation test = directFillStation({{"compressors.hp.unit_capacity_kg_per_h", 1}});
  Station& s = *test;
  runStep(s, test.observers());
  ASSERT_EQ(s.dispensers[0].boosterPhase, BoosterPhase::direct);
  EXPECT_DOUBLE_EQ(s.dispensers[0].rampTargetPressure, s.vehicles[0].initialPressure + kRampStep);
  int waits = 0, resumes = 0;
  bool waiting = false;
  for (int step = 2; step <= 300; ++step) {
    const double targetBefore = s.dispensers[0].rampTargetPressure;
    const double hoseBefore = s.dispensers[0].hosePressure;
    runStep(s, test.observers());
    ASSERT_EQ(s.dispensers[0].fillState, FillState::filling);
    const bool rises = targetBefore - 7e6 <= hoseBefore;
    EXPECT_NEAR(s.dispensers[0].rampTargetPressure - targetBefore, rises ? kRampStep : 0.0, 1e-6)
        << "step " << step;
    EXPECT_LE(s.dispensers[0].rampTargetPressure - s.dispensers[0].hosePressure, 7e6 + kRampStep);
    if (!rises) ++waits;
    if (rises && waiting) ++resumes;
    waiting = !rises;
  }
  EXPECT_GT(waits, 100);
  EXPECT_GT(resumes, 2) << "the target rises again whenever the hose has caught up";
}

TEST(BoosterForm, NoDirectFlowUnlessTheRampTargetIsAboveTheVehicle) {
  struct Case {
    double targetAboveVehicle;  // Pa
    bool flows;
  };
  for (const Case c : {Case{-1e6, false}, Case{0.0, false}, Case{1e6, true}}) {
    SCOPED_TRACE(c.targetAboveVehicle);
    TestStation test = directFillStation();
    Station& s = *test;
    runStep(s, test.observers());
    ASSERT_EQ(s.dispensers[0].boosterPhase, BoosterPhase::direct);
    s.dispensers[0].rampTargetPressure = s.vehicles[0].pressure + c.targetAboveVehicle;
    s.dispensers[0].activeBankClass = kMediumPressure;
    s.dispensers[0].activeBank = 1;
    limitDirectFlow(s, 0);
    EXPECT_EQ(s.dispensers[0].activeBankClass, 0);
    EXPECT_EQ(s.dispensers[0].activeBank, 0);
    const double expected = 2 * valveFlow(5.0, s.dispensers[0].rampTargetPressure, s.vehicles[0].pressure,
                                          s.dispensers[0].hoseTemperature);
    EXPECT_DOUBLE_EQ(s.dispensers[0].directFlowLimit, expected);
    runBoosterControl(s);
    computeBoosterFlow(s);
    EXPECT_EQ(s.hpCompressor.active, 1) << "the booster has a source";
    if (c.flows) {
      EXPECT_GT(s.hpCompressor.massFlow, 0.0);
    } else {
      EXPECT_EQ(s.dispensers[0].directFlowLimit, 0.0);
      EXPECT_EQ(s.hpCompressor.massFlow, 0.0);
      EXPECT_EQ(s.dispensers[0].directFlowPerDispenser, 0.0);
    }
  }
}

TEST(BoosterForm, TheDirectFlowNeverExceedsTheRoomLeftInTheTank) {
  struct Case {
    double room;  // kg the vehicle still takes
    bool roomLimits;
  };
  for (const Case c : {Case{0.0005, true}, Case{0.002, true}, Case{1.0, false}}) {
    SCOPED_TRACE(c.room);
    TestStation test = boosterStation({{"fill.target_soc_percent", 100}});
    Station& s = *test;
    scheduleArrival(s, 5.0 - c.room);  // above 50 MPa: the full banks (MP 45, LP 20 MPa) cannot fill it
    runStep(s, test.observers());
    ASSERT_EQ(s.dispensers[0].boosterPhase, BoosterPhase::direct);
    EXPECT_LE(s.dispensers[0].directFlowLimit, 2 * c.room);
    EXPECT_LE(s.dispensers[0].directFlowPerDispenser, c.room);
    EXPECT_LE(s.dispensers[0].dispenserFlow, c.room);
    EXPECT_NEAR(s.state.dispensedTotal, 2 * s.dispensers[0].dispenserFlow, 1e-15);
    if (c.roomLimits) {
      // The tank is topped up to its capacity exactly and the fill ends at 100 %.
      EXPECT_NEAR(s.dispensers[0].dispenserFlow, c.room, 1e-12);
      EXPECT_NEAR(s.state.dispensedMass[0][1], c.room, 1e-12);
      EXPECT_EQ(s.dispensers[0].fillState, FillState::idle);
      EXPECT_NEAR(s.state.dispensedAtSocLimit, 2 * c.room, 1e-12);
    } else {
      EXPECT_GT(s.dispensers[0].dispenserFlow, 0.0);
      EXPECT_LT(s.dispensers[0].dispenserFlow, c.room);
      EXPECT_EQ(s.dispensers[0].fillState, FillState::filling);
    }
  }
}

TEST(BoosterForm, WithoutBoosterOrPumpTheLowFlowEndClosesADirectFill) {
  // The low-flow window holds the flows of the last five filling steps; in the first five steps of
  // the day the flow goes to the position of the step.
  struct Case {
    const char* name;
    int arrivalStep;
    std::array<double, 5> window;  // kg/s, as the earlier fills left it, oldest first
    int endStep;
  };
  const std::vector<Case> cases = {
      {"arrives in step 1", 1, {0, 0, 0, 0, 0}, 6},
      {"arrives in step 3 after an earlier fill", 3, {1e-3, 1e-3, 1e-3, 1e-3, 1e-3}, 7},
      {"arrives in step 40 with an empty window", 40, {0, 0, 0, 0, 0}, 40},
      {"arrives in step 40, window mean just above the limit", 40, {0, 0, 0, 0, 5.1e-4}, 44},
      {"arrives in step 40, window mean just below the limit", 40, {0, 0, 0, 0, 4.9e-4}, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestStation test = boosterStation({{"compressors.hp.units", 0}});
    Station& s = *test;
    s.dispensers[0].recentFlows = c.window;
    while (s.state.stepCount < c.arrivalStep - 1) runStep(s, test.observers());
    scheduleArrival(s, vehicleMassAt(s, 50 * kMPa));  // above every full bank
    int endStep = 0;
    for (int step = 0; step < 20 && endStep == 0; ++step) {
      runStep(s, test.observers());
      if (s.dispensers[0].fillState == FillState::filling) {
        ASSERT_EQ(s.dispensers[0].boosterPhase, BoosterPhase::direct);
        EXPECT_EQ(s.dispensers[0].dispenserFlow, 0.0);
        EXPECT_EQ(s.dispensers[0].directFlowPerDispenser, 0.0);
        EXPECT_EQ(s.dispensers[0].hosePressure, s.vehicles[0].initialPressure)
            << "the hose stays where it was";
        EXPECT_DOUBLE_EQ(s.vehicles[0].mass, s.vehicles[0].initialMass);
      } else {
        endStep = s.state.stepCount;
      }
    }
    EXPECT_EQ(endStep, c.endStep);
    EXPECT_EQ(s.state.fillingEvents, 1);
    EXPECT_EQ(s.state.dispensedTotal, 0.0);
    EXPECT_EQ(s.state.dispensedAtSocLimit, 0.0);
    // The step that ends the fill writes a row only on the 20 s grid; every earlier filling step has one.
    std::vector<std::string> times;
    for (const std::string& line : timeSeriesLines(test)) times.push_back(csvFields(line).at(0));
    const auto hasRow = [&](int step) {
      return std::find(times.begin(), times.end(), formatFixed(step, 2)) != times.end();
    };
    for (int step = c.arrivalStep; step < c.endStep; ++step) EXPECT_TRUE(hasRow(step)) << step;
    EXPECT_EQ(hasRow(c.endStep), c.endStep % 20 == 0);
  }
}

TEST(BoosterForm, WithAnLh2PumpTheHpCompressorStaysIdle) {
  struct Case {
    const char* name;
    int lh2Tanks;
    bool pump;
  };
  for (const Case& c : {Case{"two LH2 tanks: the pump fills directly", 2, true},
                        Case{"no LH2 tank: the HP compressor boosts", 0, false}}) {
    SCOPED_TRACE(c.name);
    TestStation test = exampleStation("booster-lh2-pump", kBooster,
                                      {{"lh2.tank_count", c.lh2Tanks}, {"compressors.mp.units", 0}});
    Station& s = *test;
    ASSERT_EQ(s.parameters.lh2PumpPresent, c.pump);
    ASSERT_GT(s.parameters.hpCompressorUnits, 0);
    scheduleArrival(s, vehicleMassAt(s, 50 * kMPa));
    const std::vector<double> mpMasses = bankMasses(s, kMediumPressure);
    for (int step = 1; step <= 60; ++step) {
      runStep(s, test.observers());
      ASSERT_EQ(s.dispensers[0].fillState, FillState::filling);
      ASSERT_EQ(s.dispensers[0].boosterPhase, BoosterPhase::direct);
      EXPECT_GT(s.dispensers[0].dispenserFlow, 0.0) << "step " << step;
      EXPECT_DOUBLE_EQ(s.dispensers[0].dispenserFlow, s.dispensers[0].directFlowPerDispenser);
      if (c.pump) {
        EXPECT_EQ(s.hpCompressor.active, 0);
        EXPECT_EQ(s.hpCompressor.sourceBank, 0);
        EXPECT_EQ(s.hpCompressor.massFlow, 0.0);
        EXPECT_DOUBLE_EQ(s.lh2Pump.flow, s.dispensers[0].dispenserFlow);
      } else {
        EXPECT_DOUBLE_EQ(s.hpCompressor.massFlow, s.dispensers[0].dispenserFlow);
      }
    }
    EXPECT_EQ(bankMasses(s, kMediumPressure) == mpMasses, c.pump) << "only the booster draws the MP banks";
  }
}

TEST(BoosterForm, TheBoosterStopsOnceTheHoseReachesItsMaximumDischarge) {
  TestStation test = directFillStation({{"compressors.hp.max_discharge_pressure_mpa", 40}});
  Station& s = *test;
  while (s.dispensers[0].hosePressure < 40 * kMPa && s.state.stepCount < 200) {
    runStep(s, test.observers());
    ASSERT_EQ(s.dispensers[0].fillState, FillState::filling);
    ASSERT_EQ(s.hpCompressor.active, 1) << "step " << s.state.stepCount;
    ASSERT_GT(s.hpCompressor.massFlow, 0.0);
  }
  ASSERT_GE(s.dispensers[0].hosePressure, 40 * kMPa);
  const int reached = s.state.stepCount;
  const double hose = s.dispensers[0].hosePressure;
  // Five steps without flow, then the low-flow end closes the fill.
  for (int step = 1; step <= 4; ++step) {
    runStep(s, test.observers());
    ASSERT_EQ(s.dispensers[0].fillState, FillState::filling);
    EXPECT_EQ(s.hpCompressor.active, 0);
    EXPECT_EQ(s.hpCompressor.sourceBank, 0);
    EXPECT_EQ(s.hpCompressor.massFlow, 0.0);
    EXPECT_EQ(s.dispensers[0].dispenserFlow, 0.0);
    EXPECT_EQ(s.dispensers[0].hosePressure, hose);
  }
  runStep(s, test.observers());
  EXPECT_EQ(s.dispensers[0].fillState, FillState::idle);
  EXPECT_EQ(s.state.stepCount, reached + 5);
  EXPECT_EQ(s.state.dispensedAtSocLimit, 0.0);
}

TEST(BoosterForm, FillTimingIsTakenBeforeTheStepsRampFromThePreviousHose) {
  // A cascade fill from 10 MPa: the booster form takes the mean ramp rate at the start of the step,
  // from the hose pressure the previous step left; the base form after this step's ramp.
  struct Case {
    const char* name;
    DayForm form;
    bool previousHose;
  };
  for (const Case& c : {Case{"booster", kBooster, true}, Case{"base", DayForm{}, false}}) {
    SCOPED_TRACE(c.name);
    TestStation test =
        makeStation(exampleParameters("booster-compressor", {{"supply", 0}, {"compressors.mp.units", 0}}),
                    c.form, kNoDemand);
    Station& s = *test;
    scheduleArrival(s, vehicleMassAt(s, 10 * kMPa));
    double hoseBefore = 0.0;
    for (int step = 1; step <= 30; ++step) {
      runStep(s, test.observers());
      ASSERT_EQ(s.dispensers[0].fillState, FillState::filling);
      ASSERT_EQ(s.dispensers[0].boosterPhase, BoosterPhase::cascade);
      const double p0 = s.vehicles[0].initialPressure;
      if (step == 1) hoseBefore = p0;
      const double hose = c.previousHose ? hoseBefore : s.dispensers[0].hosePressure;
      EXPECT_DOUBLE_EQ(s.dispensers[0].fillElapsed, step);
      EXPECT_NEAR(s.dispensers[0].averageRampRate, (hose - p0) / step, 1e-5) << "step " << step;
      hoseBefore = s.dispensers[0].hosePressure;
    }
    EXPECT_NEAR(s.dispensers[0].averageRampRate, 20e6 / 60.0 * (c.previousHose ? 29.0 / 30.0 : 1.0), 1e-2);
  }
}

}  // namespace
}  // namespace h2station

// The booster form with trailer groups: no HP storage, the vehicle is topped up directly by the booster,
// and the banks of the swap class are trailers of which one is connected at a time. What matters is
// where the booster finds its source while a trailer is connected and while one is being swapped.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "day/day_loop.h"
#include "station/bank_records.h"
#include "station/day_state.h"
#include "station/station.h"
#include "station/supply_records.h"
#include "support/variant_test_helpers.h"

namespace h2station {
namespace {

using namespace testing;
using namespace testing::variant;

TEST(BoosterWithTrailerGroups, WithoutMpBanksTheBoosterDrawsOnlyFromTheConnectedTrailer) {
  // The example without MP banks: the six LP banks are trailers 1–3 and 4–6; the booster takes gas
  // above 5 MPa; a swap lasts ten steps.
  TestStation test = exampleStation(
      "booster-trailer-groups", kBoosterWithTrailerGroups,
      {{"banks.mp.count", 0}, {"compressors.hp.min_suction_pressure_mpa", 5}, {"swap.duration_s", 10}});
  Station& s = *test;
  const TrailerSwap& swap = s.trailerSwap;
  const RefillCompressor& booster = s.hpCompressor;
  // Trailer 1 at 15 to 17 MPa cannot fill a vehicle at 16 MPa; trailer 2 (full, 20 MPa) is not
  // connected.
  setPressures(s, kLowPressure, 1, {15, 16, 17});
  scheduleArrival(s, vehicleMassAt(s, 16 * kMPa));
  const std::vector<double> secondTrailer = {bankClass(s, kLowPressure).banks[4].mass,
                                             bankClass(s, kLowPressure).banks[5].mass,
                                             bankClass(s, kLowPressure).banks[6].mass};
  for (int step = 1; step <= 10; ++step) {
    runStep(s);
    ASSERT_EQ(s.dispensers[0].boosterPhase, BoosterPhase::direct);
    EXPECT_EQ(booster.active, 1);
    EXPECT_GE(booster.sourceBank, 1);
    EXPECT_LE(booster.sourceBank, 3) << "step " << step;
    EXPECT_GT(s.dispensers[0].dispenserFlow, 0.0);
  }
  const std::vector<double> lp = bankMasses(s, kLowPressure);
  EXPECT_EQ(std::vector<double>(lp.begin() + 3, lp.end()), secondTrailer);

  // Trailer 1 runs low: the swap starts in the next step. (That step's swap start sets every flag
  // again before the booster chooses, so it is not checked here.) From the step after, while the swap
  // lasts, the booster finds no source and the vehicle gets nothing until the low-flow end closes the
  // fill.
  setPressures(s, kLowPressure, 1, {7, 6.5, 6});
  runStep(s);
  ASSERT_TRUE(swap.swapping);
  const int start = swap.startStep;
  while (s.dispensers[0].fillState == FillState::filling) {
    const std::vector<double> before = bankMasses(s, kLowPressure);
    runStep(s);
    ASSERT_TRUE(swap.swapping);
    EXPECT_EQ(booster.sourceBank, 0) << "step " << s.state.stepCount;
    EXPECT_EQ(booster.massFlow, 0.0);
    EXPECT_EQ(s.dispensers[0].dispenserFlow, 0.0);
    EXPECT_EQ(bankMasses(s, kLowPressure), before);
  }
  EXPECT_EQ(s.state.stepCount, start + 5);
  while (swap.swapping) runStep(s);
  EXPECT_EQ(s.state.stepCount, start + 9);
  EXPECT_EQ(swap.activeGroup, 2);

  // After the swap trailer 2 is connected: a vehicle at 19 MPa is filled from it alone, although
  // trailer 1 is back full and now the fullest.
  scheduleArrival(s, vehicleMassAt(s, 19 * kMPa));
  for (int step = 1; step <= 10; ++step) {
    runStep(s);
    ASSERT_EQ(s.dispensers[0].boosterPhase, BoosterPhase::direct);
    EXPECT_GE(booster.sourceBank, 4) << "step " << s.state.stepCount;
    EXPECT_GT(booster.massFlow, 0.0);
  }
  for (int b = 1; b <= 3; ++b)
    EXPECT_DOUBLE_EQ(bankClass(s, kLowPressure).banks[b].mass, bankClass(s, kLowPressure).fullMass);
}

TEST(BoosterWithTrailerGroups, DuringASwapTheBoosterHasNoSourceInTheSwapClass) {
  // The swap starts in step 1, before any vehicle, and lasts 30 steps; the vehicle arrives in step 2
  // at a pressure no connected bank can serve.
  struct Case {
    const char* name;
    ParameterChanges changes;
    int swapClass;
    double vehicleMegapascal;
    bool boosts;  // from the MP banks
  };
  const std::vector<Case> cases = {
      // MP banks 1–3 and 4–6 are the trailers: no source at all, and no fall-back to the LP banks.
      {"MP trailers",
       {{"swap.bank_class", 2}, {"banks.mp.count", 6}, {"swap.duration_s", 30}},
       kMediumPressure,
       25,
       false},
      // LP trailers: the booster keeps drawing from the MP banks.
      {"LP trailers", {{"swap.duration_s", 30}}, kLowPressure, 50, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestStation test = exampleStation("booster-trailer-groups", kBoosterWithTrailerGroups, c.changes);
    Station& s = *test;
    const RefillCompressor& booster = s.hpCompressor;
    setPressures(s, c.swapClass, 1, {7, 6, 5});
    runStep(s);
    ASSERT_TRUE(s.trailerSwap.swapping);
    scheduleArrival(s, vehicleMassAt(s, c.vehicleMegapascal * kMPa));
    const std::vector<double> lpMasses = bankMasses(s, kLowPressure);
    int filling = 0;
    while (s.state.stepCount < 20) {
      runStep(s);
      ASSERT_TRUE(s.trailerSwap.swapping);
      if (s.dispensers[0].fillState != FillState::filling) break;
      ++filling;
      ASSERT_EQ(s.dispensers[0].boosterPhase, BoosterPhase::direct);
      if (c.boosts) {
        EXPECT_GE(booster.sourceBank, 1);
        EXPECT_GT(booster.massFlow, 0.0);
        EXPECT_GT(s.dispensers[0].dispenserFlow, 0.0);
      } else {
        EXPECT_EQ(booster.sourceBank, 0) << "step " << s.state.stepCount;
        EXPECT_EQ(booster.massFlow, 0.0);
        EXPECT_EQ(s.dispensers[0].dispenserFlow, 0.0);
      }
    }
    EXPECT_EQ(bankMasses(s, kLowPressure), lpMasses) << "the LP banks give nothing";
    if (c.boosts) {
      EXPECT_EQ(filling, 19);
      EXPECT_GT(s.state.dispensedTotal, 0.0);
    } else {
      // Arrival in step 2; the low-flow window of the day's first steps is all zeros in step 6.
      EXPECT_EQ(filling, 4);
      EXPECT_EQ(s.state.stepCount, 6);
      EXPECT_EQ(s.state.dispensedTotal, 0.0);
    }
  }
}

TEST(BoosterWithTrailerGroups, ASwapClassWithoutBanksNeverSwaps) {
  // The HP class is the swap class, but the booster forms have no HP banks: with every MP and LP bank
  // drained far below the trigger, no swap ever starts and nothing is brought in.
  struct Case {
    const char* name;
    const char* example;
    DayForm form;
    ParameterChanges changes;
  };
  const std::vector<Case> cases = {
      {"trailer groups",
       "booster-trailer-groups",
       kBoosterWithTrailerGroups,
       {{"swap.bank_class", 1}, {"banks.hp.count", 3}, {"swap.bank_count", 3}}},
      {"in-place trailer swap",
       "booster-compressor",
       kBooster,
       {{"supply", 3},
        {"swap.form", 1},
        {"swap.bank_class", 1},
        {"banks.hp.count", 3},
        {"swap.bank_count", 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestStation test = exampleStation(c.example, c.form, c.changes);
    Station& s = *test;
    const TrailerSwap& swap = s.trailerSwap;
    ASSERT_EQ(swap.swapClass, kHighPressure);
    EXPECT_EQ(bankClass(s, kHighPressure).count, 0);
    EXPECT_EQ(swap.groupCount, 0);
    setRangePressure(s, kMediumPressure, 1, bankClass(s, kMediumPressure).count, 12);
    setRangePressure(s, kLowPressure, 1, bankClass(s, kLowPressure).count, 4);
    scheduleArrival(s, vehicleMassAt(s, 10 * kMPa));
    for (int step = 1; step <= 200; ++step) {
      runStep(s);
      ASSERT_FALSE(swap.swapping) << "step " << step;
    }
    EXPECT_GT(s.state.dispensedTotal, 0.0) << "the day goes on";
    EXPECT_EQ(swap.swapNumber, 1);
    EXPECT_EQ(swap.swappedTotal, 0.0);
    EXPECT_EQ(swap.removedTotal, 0.0);
    EXPECT_EQ(bankClass(s, kHighPressure).banks.size(), 1u);
  }
}

}  // namespace
}  // namespace h2station

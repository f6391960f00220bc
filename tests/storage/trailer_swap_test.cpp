// Trailer swap: when a swap starts, how long it keeps the trailer banks away, what the time series
// shows meanwhile, and the banks that come back full.
#include "storage/trailer_swap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "day/day_loop.h"
#include "station/bank_records.h"
#include "station/day_state.h"
#include "station/station.h"
#include "station/supply_records.h"
#include "storage/banks.h"
#include "support/storage_test_helpers.h"

namespace h2station {
namespace {

using namespace testing;

// The LP banks (three at 20 MPa nominal) are the trailer: the two lowest leave below 8 MPa, for
// 600 steps, at most three times a day.
TestStation swapStation(ParameterChanges changes = {}) {
  // emplace adds a key only when it is absent, so a test's own value wins: with swap.bank_class 0
  // in `changes`, the class stays 0 instead of becoming 3.
  changes.emplace("supply", 3);
  changes.emplace("swap.bank_class", 3);
  return quietStation(changes);
}

// Banks are numbered from 1, and those beyond the end of the list keep their state: {5, 6} leaves
// LP3 as it was.
void setLpPressures(Station& s, const std::vector<double>& megapascal) {
  for (size_t i = 0; i < megapascal.size(); ++i)
    setBankState(s, kLowPressure, static_cast<int>(i) + 1, megapascal[i] * kMPa);
}

// The swap's part of one step, after the step-start copy, as the day loop calls it.
void swapStep(Station& s) {
  // Must come first: it advances the step count by which a swap's end is reckoned, and orders the
  // banks by the pressures the test has just set.
  beginStep(s);
  runTrailerSwap(s);
}

TEST(TrailerSwap, StartsOnlyWhenTheLowestBankIsBelowTheTriggerAndTheUpperOneWellBelowNominal) {
  struct Case {
    const char* name;
    double lowest, upper;  // MPa: LP bank 1, LP bank 2 (bank 3 stays full)
    bool starts;
  };
  // The first two cases probe the 8 MPa trigger with the upper bank far below its limit; the last
  // two probe that limit, 20 − 1 = 19 MPa, with the lowest bank at 5 MPa. Both comparisons are
  // strict, so a pressure equal to its limit starts nothing.
  const std::vector<Case> cases = {
      {"lowest at the trigger", 8, 10, false},
      {"lowest 1 Pa below the trigger", 7.999999, 10, true},
      {"upper exactly 1 MPa below nominal", 5, 19, false},
      {"upper 1 Pa lower", 5, 18.999999, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestStation test = swapStation();
    Station& s = *test;
    setLpPressures(s, {c.lowest, c.upper});
    swapStep(s);
    EXPECT_DOUBLE_EQ(s.trailerSwap.triggerPressure, c.lowest * kMPa);
    EXPECT_DOUBLE_EQ(s.trailerSwap.upperPressure, c.upper * kMPa);
    EXPECT_EQ(s.trailerSwap.swapping, c.starts);
    // The number is that of the next swap: it stands at 1 from the outset and is raised when a
    // swap starts, not when it completes.
    EXPECT_EQ(s.trailerSwap.swapNumber, c.starts ? 2 : 1);
  }
}

// The fill state matters only at the start of a swap. The start step counts as the first of the
// three, so a swap begun on step 2 is still away after step 3.
TEST(TrailerSwap, NeverStartsDuringAFillButASwapInProgressGoesOn) {
  TestStation test = swapStation({{"swap.duration_s", 3}});
  Station& s = *test;
  setLpPressures(s, {5, 6});
  s.dispensers[0].fillState = FillState::filling;
  swapStep(s);
  EXPECT_FALSE(s.trailerSwap.swapping);
  s.dispensers[0].fillState = FillState::idle;
  swapStep(s);  // step 2: starts
  ASSERT_EQ(s.trailerSwap.startStep, 2);
  s.dispensers[0].fillState = FillState::filling;
  swapStep(s);
  EXPECT_TRUE(s.trailerSwap.swapping);
  swapStep(s);  // step 4 = 2 + 3 − 1: complete, although a vehicle is being filled
  EXPECT_FALSE(s.trailerSwap.swapping);
  EXPECT_EQ(s.trailerSwap.lastSwapTime, 4.0);
  EXPECT_GT(s.trailerSwap.swappedTotal, 0.0);
}

TEST(TrailerSwap, ASwapStartedAtStep100IsBackAtStep699) {
  TestStation test = swapStation();
  Station& s = *test;
  for (int step = 1; step <= 99; ++step) runStep(s, test.observers());
  EXPECT_FALSE(s.trailerSwap.swapping);
  // LP banks 3 and 1 are the lowest: they leave; LP bank 2 stays.
  setLpPressures(s, {6, 15, 5});
  // Taken before the step, because the banks hold full masses again by the time removedTotal is
  // compared with this sum.
  const double leavingMass =
      bankClass(s, kLowPressure).banks[1].mass + bankClass(s, kLowPressure).banks[3].mass;
  runStep(s, test.observers());
  const TrailerSwap& swap = s.trailerSwap;
  ASSERT_TRUE(swap.swapping);
  EXPECT_EQ(swap.startStep, 100);
  const BankClass& lp = bankClass(s, kLowPressure);
  // The set is indexed from 1 and runs from the lowest pressure up: bank 3 at 5 MPa, then bank 1
  // at 6 MPa.
  EXPECT_EQ(lp.exchangeSet[1], 3);
  EXPECT_EQ(lp.exchangeSet[2], 1);
  for (int b : {1, 3}) {
    EXPECT_EQ(lp.banks[b].dispensingAvailable, 0);
    EXPECT_EQ(lp.banks[b].refillAvailable, 0);
  }
  EXPECT_EQ(lp.banks[2].dispensingAvailable, 1);
  // A flag reset while the trailer is away leaves its banks unavailable.
  resetBankFlags(s);
  EXPECT_EQ(lp.banks[3].dispensingAvailable, 0);
  EXPECT_EQ(lp.banks[1].refillAvailable, 0);
  EXPECT_EQ(lp.banks[2].refillAvailable, 1);
  // Stops after step 698, the last one that leaves the trailer away, so the next runStep is step
  // 699 = 100 + 600 − 1. `swap` is a reference, so each pass reads the current state.
  while (s.state.stepCount < 698) {
    runStep(s, test.observers());
    ASSERT_TRUE(swap.swapping) << "step " << s.state.stepCount;
  }
  runStep(s, test.observers());
  EXPECT_FALSE(swap.swapping);
  EXPECT_EQ(swap.startStep, 0);
  EXPECT_EQ(swap.lastSwapTime, 699.0);
  for (int b : {1, 3}) {
    EXPECT_DOUBLE_EQ(lp.banks[b].mass, lp.fullMass);
    EXPECT_NEAR(lp.banks[b].pressure, lp.nominalPressure, 0.01 * kMPa);  // after the step's thermal step
    EXPECT_EQ(lp.banks[b].dispensingAvailable, 1);
    EXPECT_EQ(lp.banks[b].refillAvailable, 1);
  }
  EXPECT_NEAR(lp.banks[2].pressure, 15 * kMPa, 0.1 * kMPa);
  // swappedTotal counts the banks brought back at their full mass, without deducting the gas still
  // in those that left; removedTotal holds that separately.
  EXPECT_DOUBLE_EQ(swap.swappedTotal, 2 * lp.fullMass);
  EXPECT_DOUBLE_EQ(swap.removedTotal, leavingMass);
}

TEST(TrailerSwap, NoMoreSwapsThanTheDailyMaximum) {
  TestStation test = swapStation({{"swap.max_swaps", 2}, {"swap.duration_s", 5}});
  Station& s = *test;
  std::vector<int> swapsStarted;
  for (int trigger = 1; trigger <= 3; ++trigger) {
    setLpPressures(s, {5, 6});
    const int before = s.trailerSwap.swapNumber;
    // Ten steps hold a whole five-step swap: it starts on the first, ends on the fifth and leaves
    // LP1 and LP2 full until the next trigger.
    for (int step = 0; step < 10; ++step) runStep(s, test.observers());
    swapsStarted.push_back(s.trailerSwap.swapNumber - before);
  }
  // Swaps 1 and 2 are within the maximum of 2. At the third trigger the number stands at 3, so LP1
  // stays at 5 MPa. Two swaps of two banks make the four full masses expected below.
  EXPECT_EQ(swapsStarted, (std::vector<int>{1, 1, 0}));
  EXPECT_FALSE(s.trailerSwap.swapping);
  EXPECT_NEAR(bankClass(s, kLowPressure).banks[1].pressure, 5 * kMPa, 0.1 * kMPa);
  EXPECT_DOUBLE_EQ(s.trailerSwap.swappedTotal, 4 * bankClass(s, kLowPressure).fullMass);
}

// The time-series columns of one bank (pressure, temperature, mass) in the row written at `clock`.
std::vector<std::string> bankColumns(TestStation& test, const std::string& bank, const std::string& clock) {
  const std::vector<std::string> lines = timeSeriesLines(test);
  const std::vector<std::string> header = csvFields(lines.at(0));
  const auto title = std::find(header.begin(), header.end(), bank + " press");
  // For a title missing from the header this equals header.size(), and at() then throws on a row
  // of that width instead of giving another bank's values.
  const size_t column = static_cast<size_t>(title - header.begin());
  for (const std::string& line : lines) {
    const std::vector<std::string> fields = csvFields(line);
    if (fields.at(0) == clock) return {fields.at(column), fields.at(column + 1), fields.at(column + 2)};
  }
  ADD_FAILURE() << "no row at " << clock;
  return {};
}

TEST(TrailerSwap, TheTimeSeriesShowsZerosForTheBanksAway) {
  TestStation test = swapStation({{"swap.duration_s", 30}});
  Station& s = *test;
  setLpPressures(s, {6, 15, 5});
  // The swap starts on step 1 and ends on step 30, so the row at 20 s falls within it and the row
  // at 40 s after it.
  for (int step = 1; step <= 40; ++step) runStep(s, test.observers());
  const std::vector<std::string> zeros = {"0.000", "0.000", "0.000"};
  const auto pressureShown = [&](const std::string& bank, const std::string& clock) {
    return std::stod(bankColumns(test, bank, clock).at(0));  // MPa
  };
  EXPECT_EQ(bankColumns(test, "LP1", "20.00"), zeros);
  EXPECT_EQ(bankColumns(test, "LP3", "20.00"), zeros);
  EXPECT_NEAR(pressureShown("LP2", "20.00"), 15.0, 0.05);
  EXPECT_NEAR(pressureShown("HP1", "20.00"), 90.0, 0.05);
  // Back in service after step 30.
  EXPECT_NEAR(pressureShown("LP1", "40.00"), 20.0, 0.05);
  EXPECT_NEAR(pressureShown("LP3", "40.00"), 20.0, 0.05);
}

TEST(TrailerSwap, WithNoBankToExchangeASwapRunsAndExchangesNothing) {
  TestStation test = swapStation({{"swap.bank_count", 0}, {"swap.duration_s", 10}});
  Station& s = *test;
  setLpPressures(s, {5, 6, 7});
  runStep(s, test.observers());
  // With no bank to take, the upper pressure reads 0, which is below the 19 MPa limit, so LP1 at 5
  // MPa is enough to start the swap.
  EXPECT_EQ(s.trailerSwap.upperPressure, 0.0);
  EXPECT_TRUE(s.trailerSwap.swapping);
  EXPECT_EQ(s.trailerSwap.swapNumber, 2);
  for (int b = 1; b <= 3; ++b) EXPECT_EQ(bankClass(s, kLowPressure).banks[b].refillAvailable, 1);
  for (int step = 2; step <= 10; ++step) runStep(s, test.observers());
  EXPECT_FALSE(s.trailerSwap.swapping);
  EXPECT_EQ(s.trailerSwap.lastSwapTime, 10.0);
  EXPECT_EQ(s.trailerSwap.swappedTotal, 0.0);
  EXPECT_NEAR(bankClass(s, kLowPressure).banks[1].pressure, 5 * kMPa, 0.1 * kMPa);
}

TEST(TrailerSwap, NoSwapWithoutATrailerClass) {
  struct Case {
    const char* name;
    ParameterChanges changes;
  };
  const std::vector<Case> cases = {
      {"swap class 0", {{"swap.bank_class", 0}}},
      {"swap class 4", {{"swap.bank_class", 4}}},
      {"swap class MP without MP banks", {{"swap.bank_class", 2}, {"banks.mp.count", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParameterChanges changes = c.changes;
    // A swap this short would start and finish within the 20 steps, so the idle flag alone would
    // prove nothing; swapNumber still at 1 shows that none started.
    changes["swap.duration_s"] = 5;
    TestStation test = swapStation(changes);
    Station& s = *test;
    setLpPressures(s, {5, 6, 7});
    for (int step = 0; step < 20; ++step) runStep(s, test.observers());
    EXPECT_FALSE(s.trailerSwap.swapping);
    EXPECT_EQ(s.trailerSwap.swapNumber, 1);
    EXPECT_EQ(s.trailerSwap.swappedTotal, 0.0);
    EXPECT_NEAR(bankClass(s, kLowPressure).banks[1].pressure, 5 * kMPa, 0.1 * kMPa);
  }
}

}  // namespace
}  // namespace h2station

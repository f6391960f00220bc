// The trailer-group form of the trailer-swap station: the banks of the swap class are the tubes of
// trailers of bankCount banks, one trailer connected at a time; a swap takes the connected trailer away,
// connects the other one and brings the one taken away back full. Unless a case says otherwise the
// station is the trailer-groups example: LP banks 1–3 and 4–6 are the two trailers (20 MPa nominal),
// swapped when the connected one is below 8 MPa and its fullest bank below 19 MPa.
#include "storage/trailer_groups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "app/run_driver.h"
#include "day/day_loop.h"
#include "observers/hourly_rows.h"
#include "observers/time_series.h"
#include "station/bank_records.h"
#include "station/day_state.h"
#include "station/station.h"
#include "station/supply_records.h"
#include "storage/banks.h"
#include "storage/compressors.h"
#include "support/scratch_directory.h"
#include "support/variant_test_helpers.h"

namespace h2station {
namespace {

using namespace testing;
using namespace testing::variant;

TestStation groupStation(const ParameterChanges& changes = {}) {
  return exampleStation("trailer-groups", kTrailerGroups, changes);
}

// The defaulted comparison lets whole vectors of flags be compared in one EXPECT_EQ.
struct Flags {
  int dispensing, refill;
  bool operator==(const Flags&) const = default;
};

// Banks are numbered from 1 but the result starts at index 0, so bank b is found at b - 1.
// connectedRange builds its vector the same way, which makes the two directly comparable.
std::vector<Flags> classFlags(const Station& station, int code) {
  const BankClass& c = bankClass(station, code);
  std::vector<Flags> flags;
  for (int b = 1; b <= c.count; ++b)
    flags.push_back({c.banks[b].dispensingAvailable, c.banks[b].refillAvailable});
  return flags;
}

// Both flags 1 for banks first..last of a class of `count` banks, 0 for the others.
std::vector<Flags> connectedRange(int count, int first, int last) {
  std::vector<Flags> flags;
  for (int b = 1; b <= count; ++b) {
    // A range that ends before it begins, such as 0 to -1, gives 0 for all banks; the swap test
    // uses this for a class that is wholly blocked.
    const int value = first <= b && b <= last ? 1 : 0;
    flags.push_back({value, value});
  }
  return flags;
}

// The banks of trailer `group` of the swap class.
void setTrailerPressure(Station& station, int group, double megapascal) {
  // The bounds are read at the time of the call, so once the trailers have been merged, group 1
  // stands for the whole class.
  const TrailerSwap& swap = station.trailerSwap;
  setRangePressure(station, swap.swapClass, swap.groupFirstBank[group], swap.groupLastBank[group],
                   megapascal);
}

TEST(TrailerGroups, TheSwapClassIsCutIntoTrailersOfBankCountBanks) {
  struct Case {
    int swapClass, count, bankCount;
    int groups;
    std::array<int, 3> first, last;
  };
  // The number of trailers follows from count / bankCount, with the limits just above whole
  // numbers: 102 / 101 = 1.0099 still gives one trailer and 101 / 100 = 1.01 gives two, the second
  // holding bank 101 alone. 200 / 100 stays at two, and 201 / 100 = 2.01 gives three. The last
  // trailer runs to the end of the class, so 10 banks by 3 are cut into 3, 3 and 4.
  const std::vector<Case> cases = {
      {kLowPressure, 10, 5, 2, {1, 6, 0}, {5, 10, 0}},
      {kLowPressure, 10, 3, 3, {1, 4, 7}, {3, 6, 10}},
      {kLowPressure, 12, 3, 3, {1, 4, 7}, {3, 6, 12}},  // the third trailer takes every remaining bank
      {kLowPressure, 6, 6, 1, {1, 0, 0}, {6, 0, 0}},
      {kLowPressure, 6, 8, 1, {1, 0, 0}, {6, 0, 0}},            // more tubes per trailer than banks
      {kLowPressure, 102, 101, 1, {1, 0, 0}, {102, 0, 0}},      // ratio 1.0099
      {kLowPressure, 101, 100, 2, {1, 101, 0}, {100, 101, 0}},  // ratio 1.01
      {kLowPressure, 2, 1, 2, {1, 2, 0}, {1, 2, 0}},
      {kLowPressure, 200, 100, 2, {1, 101, 0}, {100, 200, 0}},      // ratio 2
      {kLowPressure, 201, 100, 3, {1, 101, 201}, {100, 200, 201}},  // ratio 2.01
      {kLowPressure, 3, 1, 3, {1, 2, 3}, {1, 2, 3}},
      {kMediumPressure, 7, 3, 3, {1, 4, 7}, {3, 6, 7}},
  };
  // Both forms have to cut the class alike, so each case runs on both examples.
  for (const auto& [example, form] : {std::pair{"trailer-groups", kTrailerGroups},
                                      std::pair{"booster-trailer-groups", kBoosterWithTrailerGroups}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(example) + ": class " + std::to_string(c.swapClass) + ", " +
                   std::to_string(c.count) + " banks, " + std::to_string(c.bankCount) + " per trailer");
      // The count has to be changed for the class that is swapped, or the case would cut a class
      // of the example's own size.
      const char* countKey = c.swapClass == kLowPressure ? "banks.lp.count" : "banks.mp.count";
      TestStation test = exampleStation(
          example, form,
          {{"swap.bank_class", c.swapClass}, {countKey, c.count}, {"swap.bank_count", c.bankCount}});
      const TrailerSwap& swap = test->trailerSwap;
      EXPECT_EQ(swap.groupCount, c.groups);
      EXPECT_EQ(swap.activeGroup, 1);
      // Trailers are numbered from 1 and the expected arrays from 0. The zeros that fill up the
      // arrays belong to trailers that do not exist and are not compared.
      for (int g = 1; g <= c.groups; ++g) {
        EXPECT_EQ(swap.groupFirstBank[g], c.first[g - 1]) << "trailer " << g;
        EXPECT_EQ(swap.groupLastBank[g], c.last[g - 1]) << "trailer " << g;
      }
    }
  }
}

TEST(TrailerGroups, ATrailerWithoutBanksIsReportedAtSetUp) {
  struct Case {
    const char* name;
    const char* example;
    DayForm form;
    ParameterChanges changes;
    bool reported;
  };
  const std::vector<Case> cases = {
      {"no bank per trailer", "trailer-groups", kTrailerGroups, {{"swap.bank_count", 0}}, true},
      {"a negative count", "trailer-groups", kTrailerGroups, {{"swap.bank_count", -2}}, true},
      {"booster form, no bank per trailer",
       "booster-trailer-groups",
       kBoosterWithTrailerGroups,
       {{"swap.bank_count", 0}},
       true},
      // Without banks in the swap class there is no trailer to cut: the groups stay empty.
      {"swap class without banks",
       "trailer-groups",
       kTrailerGroups,
       {{"swap.bank_class", 2}, {"banks.mp.count", 0}, {"swap.bank_count", 0}},
       false},
      {"booster form, swap class HP",
       "booster-trailer-groups",
       kBoosterWithTrailerGroups,
       {{"swap.bank_class", 1}, {"swap.bank_count", 0}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // setUpMessage gives the text of a failed set-up, or nothing when the station can be built, so
    // one call serves both kinds of case.
    const std::optional<std::string> message = setUpMessage(exampleParameters(c.example, c.changes), c.form);
    ASSERT_EQ(message.has_value(), c.reported) << message.value_or("");
    if (!message) continue;
    // At this level the message names the parameter as swapBankCount; the run test below looks for
    // the station file's key, swap.bank_count, in what is printed.
    EXPECT_NE(message->find("swapBankCount"), std::string::npos) << *message;
    EXPECT_EQ(message->find('\n'), std::string::npos) << "one line";
  }
}

TEST(TrailerGroups, ATrailerWithoutBanksEndsTheRunWithFailureAndNoOutputFile) {
  for (const char* example : {"trailer-groups", "booster-trailer-groups"}) {
    SCOPED_TRACE(example);
    const ScratchDirectory run;
    // The same bad value now goes through a station file and the whole run driver, so this also
    // covers how the error reaches the user and what is left on disk.
    const std::string station = run.write("station.txt", exampleText(example, {{"swap.bank_count", 0}}));
    const std::string timeSeries = run.path("timeseries.csv");
    const std::string hourly = run.path("hourly.csv");
    const std::string paths =
        run.write("paths.txt", station + "\nnone.csv\n" + timeSeries + "\n" + H2STATION_SOURCE_DIR +
                                   "/data/hydrogen/\n" + hourly + "\n");
    ::testing::internal::CaptureStdout();
    const int status = runStation(paths, nullptr);
    const std::string output = ::testing::internal::GetCapturedStdout();
    // The run must report failure by its return value, print exactly one line that names the key,
    // and leave neither output file behind.
    EXPECT_EQ(status, 255);
    EXPECT_NE(output.find("swap.bank_count"), std::string::npos) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    EXPECT_FALSE(std::filesystem::exists(timeSeries));
    EXPECT_FALSE(std::filesystem::exists(hourly));
  }
}

TEST(TrailerGroups, TheFirstStepConnectsOnlyTrailerOne) {
  struct Case {
    int swapClass, count, bankCount;
  };
  // The second case has three trailers of 3, 3 and 4 banks, which shows that trailers 2 and 3 are
  // both held back. The third moves the swap to the MP class.
  for (const Case c : {Case{kLowPressure, 6, 3}, Case{kLowPressure, 10, 3}, Case{kMediumPressure, 6, 2}}) {
    SCOPED_TRACE("class " + std::to_string(c.swapClass) + ", " + std::to_string(c.count) + " banks");
    const char* countKey = c.swapClass == kLowPressure ? "banks.lp.count" : "banks.mp.count";
    TestStation test = groupStation(
        {{"swap.bank_class", c.swapClass}, {countKey, c.count}, {"swap.bank_count", c.bankCount}});
    Station& s = *test;
    // Set-up leaves all banks of the class available; the restriction to trailer 1 appears only
    // with the first step.
    EXPECT_EQ(classFlags(s, c.swapClass), connectedRange(c.count, 1, c.count)) << "before the day";
    runStep(s, test.observers());
    EXPECT_EQ(classFlags(s, c.swapClass), connectedRange(c.count, 1, c.bankCount));
    // The other two classes are not cut into trailers and must keep all their banks available.
    for (int code = kHighPressure; code <= kLowPressure; ++code) {
      if (code == c.swapClass) continue;
      const int count = bankClass(s, code).count;
      EXPECT_EQ(classFlags(s, code), connectedRange(count, 1, count)) << "class " << code;
    }
  }
}

TEST(TrailerGroups, AThirdTrailerJoinsOnlyOnceTheLastAllowedSwapHasCompleted) {
  // Ten LP banks in trailers 1–3, 4–6 and 7–10; two swaps a day, each of five steps.
  TestStation test = groupStation(
      {{"banks.lp.count", 10}, {"swap.bank_count", 3}, {"swap.max_swaps", 2}, {"swap.duration_s", 5}});
  Station& s = *test;
  const TrailerSwap& swap = s.trailerSwap;
  const BankClass& lp = bankClass(s, kLowPressure);
  ASSERT_EQ(swap.groupCount, 3);
  setTrailerPressure(s, 3, 15);  // a replacement of trailer 3 would show
  // Trailer 3 stands at 15 MPa while a trailer that comes back is at 20 MPa, so an unchanged mass
  // at the end proves that it was never replaced.
  const std::vector<double> thirdTrailer = bankMasses(s, kLowPressure, 7, 10);
  runStep(s, test.observers());
  EXPECT_EQ(classFlags(s, kLowPressure), connectedRange(10, 1, 3));

  // Swap 1: trailer 1 leaves, trailer 2 is connected; trailer 1 comes back full.
  setTrailerPressure(s, 1, 5);
  // 5 MPa is below both swap limits, so the swap starts in this step, the second. With a duration
  // of 5 it ends in step 2 + 5 - 1 = 6, which is why the loop below runs from 3 to 6.
  runStep(s, test.observers());
  ASSERT_TRUE(swap.swapping);
  EXPECT_EQ(swap.activeGroup, 2);
  EXPECT_EQ(swap.outgoingGroup, 1);
  for (int step = 3; step <= 6; ++step) runStep(s, test.observers());
  ASSERT_FALSE(swap.swapping);
  EXPECT_EQ(swap.swapDone[1], 1);
  EXPECT_EQ(swap.swapDone[2], 0);
  EXPECT_EQ(swap.groupLastBank[1], 3) << "no merge before the last allowed swap";
  EXPECT_EQ(bankMasses(s, kLowPressure, 1, 3), std::vector<double>(3, lp.fullMass));
  // A reset without the block shows which banks count as connected now: trailer 2 alone, although
  // trailer 1 is back and full.
  resetBankFlagsByGroup(s, false);
  EXPECT_EQ(classFlags(s, kLowPressure), connectedRange(10, 4, 6));

  // Swap 2, the last allowed one: trailer 2 leaves and comes back full; then the whole class is one
  // connected group.
  setTrailerPressure(s, 2, 5);
  // The second swap starts in step 7 and ends in step 7 + 5 - 1 = 11. Trailer 1 is connected again
  // and not trailer 3, because the swaps alternate between the first two.
  runStep(s, test.observers());
  ASSERT_TRUE(swap.swapping);
  EXPECT_EQ(swap.activeGroup, 1);
  EXPECT_EQ(swap.outgoingGroup, 2);
  for (int step = 8; step <= 11; ++step) runStep(s, test.observers());
  ASSERT_FALSE(swap.swapping);
  EXPECT_EQ(swap.lastSwapTime, 11.0);
  EXPECT_EQ(swap.swapDone[2], 1);
  EXPECT_EQ(bankMasses(s, kLowPressure, 4, 6), std::vector<double>(3, lp.fullMass));
  // The merge is done by widening group 1 to banks 1 to 10 and making it the active group, so code
  // that walks the active group's range needs no special case afterwards.
  EXPECT_EQ(swap.activeGroup, 1);
  EXPECT_EQ(swap.groupFirstBank[1], 1);
  EXPECT_EQ(swap.groupLastBank[1], 10);
  EXPECT_EQ(classFlags(s, kLowPressure), connectedRange(10, 1, 10));
  // During a swap the block withholds the connected banks; after the merge both values must leave
  // all ten available.
  for (const bool block : {false, true}) {
    resetBankFlagsByGroup(s, block);
    EXPECT_EQ(classFlags(s, kLowPressure), connectedRange(10, 1, 10));
  }
  EXPECT_EQ(bankMasses(s, kLowPressure, 7, 10), thirdTrailer) << "trailer 3 is never swapped";
  // Two swaps brought back three full banks each.
  EXPECT_DOUBLE_EQ(swap.swappedTotal, 6 * lp.fullMass);
  // The swap references now range over all ten banks, and no further swap starts.
  runStep(s, test.observers());
  // Trailer 3 is still at about 15 MPa and the others near 20, so a minimum of 15 can only come
  // from a range that includes banks 7 to 10.
  EXPECT_NEAR(lp.groupMinimumPressure, 15 * kMPa, 0.05 * kMPa);
  // At 5 MPa the pressure conditions for a swap are met in all banks, so it is the daily maximum
  // alone that prevents a third one.
  setRangePressure(s, kLowPressure, 1, 10, 5);
  for (int step = 0; step < 10; ++step) {
    runStep(s, test.observers());
    EXPECT_FALSE(swap.swapping);
  }
  // swapNumber is the number of the next swap, hence one more than the two that were made.
  EXPECT_EQ(swap.swapNumber, 3);
}

TEST(TrailerGroups, EveryAllowedSwapIsRecordedAndTheMergeFollowsTheLastOfThirty) {
  // With a duration of 2 a swap starts in one step and ends in the next, so each round of the loop
  // below takes two steps.
  TestStation test = groupStation({{"swap.max_swaps", 30}, {"swap.duration_s", 2}});
  Station& s = *test;
  const TrailerSwap& swap = s.trailerSwap;
  const BankClass& lp = bankClass(s, kLowPressure);
  runStep(s, test.observers());
  for (int n = 1; n <= 30; ++n) {
    SCOPED_TRACE("swap " + std::to_string(n));
    // Trailer 1 must keep its own three banks until swap 30 has ended; an earlier merge would show
    // here in the round that follows it.
    EXPECT_EQ(swap.groupLastBank[1], 3) << "not merged yet";
    // The connected trailer changes with each swap, so the one to be emptied is read anew in every
    // round. Lowering a fixed trailer would leave the connected one full in every second round and
    // no swap would start.
    const int leaving = swap.activeGroup;
    setTrailerPressure(s, leaving, 5);
    runStep(s, test.observers());
    ASSERT_TRUE(swap.swapping);
    ASSERT_EQ(swap.outgoingGroup, leaving);
    runStep(s, test.observers());
    ASSERT_FALSE(swap.swapping);
    // swapDone is indexed by the number of the swap, not by the trailer, so it needs an entry for
    // each of the thirty.
    EXPECT_EQ(swap.swapDone[n], 1);
    EXPECT_NE(swap.activeGroup, leaving);
  }
  EXPECT_EQ(swap.groupFirstBank[1], 1);
  EXPECT_EQ(swap.groupLastBank[1], 6);
  EXPECT_EQ(swap.activeGroup, 1);
  // The total is built up over thirty swaps of three banks, so rounding adds up and the tolerance
  // is relative.
  EXPECT_NEAR(swap.swappedTotal, 30 * 3 * lp.fullMass, 1e-9 * swap.swappedTotal);
  setRangePressure(s, kLowPressure, 1, 6, 5);
  for (int step = 0; step < 5; ++step) runStep(s, test.observers());
  EXPECT_FALSE(swap.swapping);
  EXPECT_EQ(swap.swapNumber, 31);
}

// The time-series columns of the swap class's banks (pressure, temperature, mass each) in the row
// written at `clock`.
std::vector<std::string> lpColumns(TestStation& test, int first, int last, double clock) {
  const std::vector<std::string> lines = timeSeriesLines(test);
  const std::vector<std::string> titles = csvFields(lines.at(0));
  // Rows are found by comparing text, so the clock must be written with the same two decimals as
  // in the file.
  const std::string time = formatFixed(clock, 2);
  for (const std::string& line : lines) {
    const std::vector<std::string> fields = csvFields(line);
    if (fields.at(0) != time) continue;
    std::vector<std::string> columns;
    for (int b = first; b <= last; ++b) {
      const auto title = std::find(titles.begin(), titles.end(), "LP" + std::to_string(b) + " press");
      const size_t at = static_cast<size_t>(title - titles.begin());
      // A bank's pressure, temperature and mass stand side by side, so finding the pressure title
      // is enough to take all three.
      columns.insert(columns.end(), fields.begin() + at, fields.begin() + at + 3);
    }
    return columns;
  }
  // A missing row fails the test here. The empty result cannot equal the expected zeros either,
  // and a caller that asks for its first element gets an exception.
  ADD_FAILURE() << "no row at " << time;
  return {};
}

TEST(TrailerGroups, ASwapDuringAFillLeavesTheVehicleOnItsBankUntilTheNextChange) {
  TestStation test = groupStation({{"swap.duration_s", 60}});
  Station& s = *test;
  const TrailerSwap& swap = s.trailerSwap;
  const BankClass& lp = bankClass(s, kLowPressure);
  // The fullest bank, at 18 MPa, already meets the 19 MPa condition; only the 8.5 MPa of bank 1,
  // just above the 8 MPa limit, holds the swap back. Lowering that bank later therefore starts the
  // swap at a chosen moment. The rising pressures lead the vehicle from bank to bank.
  setPressures(s, kLowPressure, 1, {8.5, 12, 18});
  scheduleArrival(s, vehicleMassAt(s, 5 * kMPa));
  while (!(s.dispensers[0].activeBankClass == kLowPressure && s.dispensers[0].activeBank == 2)) {
    runStep(s, test.observers());
    // The step limit ends the test with a message if the vehicle never changes to bank 2; without
    // it the loop would not end.
    ASSERT_LT(s.state.stepCount, 30) << "the fill never reached LP bank 2";
  }
  // Trailer 1 runs low while the vehicle draws from its bank 2: the swap starts during the fill.
  setBankState(s, kLowPressure, 1, 6 * kMPa);
  runStep(s, test.observers());
  ASSERT_TRUE(swap.swapping);
  const int start = swap.startStep;
  ASSERT_EQ(start, s.state.stepCount);
  ASSERT_EQ(s.dispensers[0].fillState, FillState::filling);
  int onLeavingBank = 0;
  // The vehicle stays on a bank of the trailer that has left. Flow and falling mass are checked in
  // each step, so the bank must really go on giving gas and not merely remain selected.
  while (s.dispensers[0].activeBankClass == kLowPressure && s.dispensers[0].activeBank == 2) {
    EXPECT_GT(s.dispensers[0].dispenserFlow, 0.0);
    EXPECT_LT(lp.banks[2].mass, lp.banks[2].stepStart.mass) << "the bank of the trailer away still gives gas";
    ++onLeavingBank;
    runStep(s, test.observers());
    ASSERT_EQ(s.dispensers[0].fillState, FillState::filling);
  }
  // Guards against a loop that ran hardly at all, which would leave the checks inside it almost
  // without effect.
  EXPECT_GT(onLeavingBank, 3);
  // At the change no LP bank is available: the connected trailer (full, at 20 MPa) is blocked while
  // the swap lasts, and the vehicle goes on from an MP bank.
  const int change = s.state.stepCount;
  EXPECT_EQ(s.dispensers[0].activeBankClass, kMediumPressure);
  // The hose pressure plus the switch margin lies below the 20 MPa of the connected trailer, so
  // pressure does not rule that trailer out. This makes the move to an MP bank evidence of the
  // block.
  EXPECT_LT(s.dispensers[0].hosePressure + s.parameters.bankSwitchMargin, 19 * kMPa)
      << "LP 4-6 would qualify";
  // A swap of 60 steps ends in step start + 59, so start + 58 is the last step in which it must
  // still be under way.
  while (s.state.stepCount < start + 58) {
    runStep(s, test.observers());
    ASSERT_TRUE(swap.swapping);
    EXPECT_NE(s.dispensers[0].activeBankClass, kLowPressure) << "step " << s.state.stepCount;
  }
  // Every filling step writes a row; the banks of trailer 1 show zeros while it is away.
  const std::vector<std::string> zeros(9, "0.000");
  EXPECT_EQ(lpColumns(test, 1, 3, start), zeros);
  EXPECT_EQ(lpColumns(test, 1, 3, change), zeros);
  EXPECT_EQ(lpColumns(test, 1, 3, start + 58), zeros);
  // The zeros are for the trailer away only: the connected one shows its real pressure in the same
  // row.
  EXPECT_NEAR(std::stod(lpColumns(test, 4, 4, start + 58).at(0)), 20.0, 0.05);
  EXPECT_GT(std::stod(lpColumns(test, 2, 2, start - 1).at(0)), 11.0) << "before the swap";
  runStep(s, test.observers());  // start + 60 − 1: trailer 1 is back, full
  EXPECT_FALSE(swap.swapping);
  // The fill must still be running, since that is what gives this step a row to read in the next
  // check.
  EXPECT_EQ(s.dispensers[0].fillState, FillState::filling);
  EXPECT_NEAR(std::stod(lpColumns(test, 1, 1, start + 59).at(0)), 20.0, 0.05);
}

TEST(TrailerGroups, ASwapBringsTheTrailerTakenAwayBackFullAfterItsDuration) {
  struct Case {
    const char* name;
    int bankCount;
    int activeAfter;
    int lastBack;  // trailer 1's last bank
  };
  // With six banks per trailer there is only one trailer: it is the one taken away and the
  // connected one at once, so activeGroup stays 1 and all six banks come back full.
  for (const Case& c : {Case{"two trailers", 3, 2, 3}, Case{"one trailer", 6, 1, 6}}) {
    SCOPED_TRACE(c.name);
    TestStation test = groupStation({{"swap.bank_count", c.bankCount}, {"swap.duration_s", 7}});
    Station& s = *test;
    const TrailerSwap& swap = s.trailerSwap;
    const BankClass& lp = bankClass(s, kLowPressure);
    runStep(s, test.observers());
    // Bank b is set to 4 + b MPa. The lowest bank is below 8 MPa and the fullest, 7 MPa for three
    // banks or 10 for six, is below 19, so both cases start a swap in the next step.
    setPressures(s, kLowPressure, 1, {5, 6, 7, 8, 9, 10});
    double leavingMass = 0.0;
    // The mass has to be summed before that step, because it is what leaves with the trailer and
    // is compared with removedTotal at the end.
    for (int b = 1; b <= c.lastBack; ++b) leavingMass += lp.banks[b].mass;
    runStep(s, test.observers());
    ASSERT_TRUE(swap.swapping);
    EXPECT_EQ(swap.startStep, 2);
    EXPECT_EQ(swap.activeGroup, c.activeAfter);
    EXPECT_EQ(swap.outgoingGroup, 1);
    for (int step = 3; step <= 7; ++step) {
      runStep(s, test.observers());
      ASSERT_TRUE(swap.swapping) << "step " << step;
      // While the swap lasts no bank of the class is available to a flag reset with the swap block.
      resetBankFlagsByGroup(s, true);
      // The range 0 to -1 contains no bank, so both flags are expected to be 0 throughout the
      // class.
      EXPECT_EQ(classFlags(s, kLowPressure), connectedRange(6, 0, -1));
    }
    runStep(s, test.observers());  // 2 + 7 − 1
    EXPECT_FALSE(swap.swapping);
    EXPECT_EQ(swap.startStep, 0);
    EXPECT_EQ(swap.lastSwapTime, 8.0);
    for (int b = 1; b <= 6; ++b) {
      SCOPED_TRACE("LP bank " + std::to_string(b));
      if (b <= c.lastBack) {
        EXPECT_DOUBLE_EQ(lp.banks[b].mass, lp.fullMass);
        EXPECT_NEAR(lp.banks[b].pressure, lp.nominalPressure, 0.01 * kMPa);
        EXPECT_EQ(lp.banks[b].dispensingAvailable, 1);
        EXPECT_EQ(lp.banks[b].refillAvailable, 1);
      } else {
        // With two trailers, banks 4 to 6 were not swapped and keep their 8, 9 and 10 MPa.
        EXPECT_NEAR(lp.banks[b].pressure, (4 + b) * kMPa, 0.05 * kMPa);
      }
    }
    // swappedTotal counts the full banks brought back, and removedTotal the gas that was left in
    // the trailer taken away; neither is the net gain.
    EXPECT_DOUBLE_EQ(swap.swappedTotal, c.lastBack * lp.fullMass);
    EXPECT_DOUBLE_EQ(swap.removedTotal, leavingMass);
  }
}

TEST(TrailerGroups, TheDispensedMassesAreWrittenWithFewerDecimals) {
  struct Case {
    const char* name;
    const char* example;
    DayForm form;
    int rowDecimals, hourlyDecimals;
  };
  // The plain booster form is the contrast: it writes 5 decimals in both files, while the two
  // forms with trailer groups write 2 in the time series and 3 in the hourly file.
  const std::vector<Case> cases = {
      {"trailer groups", "trailer-groups", kTrailerGroups, 2, 3},
      {"booster with trailer groups", "booster-trailer-groups", kBoosterWithTrailerGroups, 2, 3},
      {"booster", "booster-compressor", kBooster, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestStation test = exampleStation(c.example, c.form);
    Station& s = *test;
    scheduleArrival(s, 0.949 * s.parameters.vehicleTankCapacity);  // 94.9 %: reaches 95 % within seconds
    for (int step = 1; step <= 40; ++step) runStep(s, test.observers());
    ASSERT_EQ(s.state.fillingEvents, 1);
    ASSERT_EQ(s.dispensers[0].fillState, FillState::idle);
    ASSERT_GT(s.state.dispensedAtSocLimit, 0.0) << "the fill ended at the state-of-charge target";
    const std::vector<std::string> lines = timeSeriesLines(test);
    const std::vector<std::string> titles = csvFields(lines.at(0));
    const std::vector<std::string> last = csvFields(lines.back());
    // The totals are compared with the state after step 40, so the last row must be the one
    // written at that step.
    ASSERT_EQ(last.at(0), "40.00");
    const auto column = [&](const std::string& title) {
      // A title that is not found gives an index past the last column, and at() then throws
      // instead of reading a wrong field.
      return static_cast<size_t>(std::find(titles.begin(), titles.end(), title) - titles.begin());
    };
    EXPECT_EQ(last.at(column("Mass Dispensed")), formatFixed(s.state.dispensedTotal, c.rowDecimals));
    // The leading space is part of the title and is needed for the match.
    EXPECT_EQ(last.at(column(" Mass Dispensed at SOClimit")),
              formatFixed(s.state.dispensedAtSocLimit, c.rowDecimals));
    writeHourlyFile(test.hourly.get(), s);
    std::string expected = "Time,Number of vehicles,Dispensed mass\n";
    for (int d = 1; d <= s.parameters.dispenserCount; ++d)
      expected +=
          "0," + std::to_string(d) + "," + formatFixed(s.state.dispensedMass[0][1], c.hourlyDecimals) + "\n";
    EXPECT_EQ(writtenText(test.hourly.get()), expected);
  }
}

TEST(TrailerGroups, AReleasedRefillTargetIsAlwaysMadeAvailableAgain) {
  // A running pair whose target is full is dropped; with trailer groups its target's refill flag is
  // set again even when a supply feed names the same bank (there is no such feed in this form).
  struct Case {
    const char* name;
    DayForm form;
    bool hpCompressor;
    int expectedRefill;
  };
  const std::vector<Case> cases = {
      {"trailer groups, HP compressor", kTrailerGroups, true, 1},
      {"trailer groups, MP compressor", kTrailerGroups, false, 1},
      {"base form, HP compressor", DayForm{}, true, 0},
      {"base form, MP compressor", DayForm{}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestStation test = exampleStation("trailer-groups", c.form);
    Station& s = *test;
    runStep(s, test.observers());
    RefillCompressor& compressor = c.hpCompressor ? s.hpCompressor : s.mpCompressor;
    // The bank is full after the first step, so the pair set up by hand below has nothing left to
    // do and runRefillControl drops it.
    StorageBank& target = bankClass(s, compressor.targetClass).banks[1];  // full
    compressor.active = true;
    compressor.stopRequested = false;
    compressor.targetBank = 1;
    compressor.sourceBank = 1;
    target.refillAvailable = 0;
    // This is the condition that separates the forms. With the feed naming bank 1, the base form
    // leaves its refill flag at 0 when the compressor lets go, while the trailer-group form sets
    // it to 1 regardless.
    s.feedTarget.targetBank[compressor.targetClass] = 1;
    runRefillControl(s, compressor);
    // A target bank of 0 means that the compressor has no target.
    EXPECT_EQ(compressor.targetBank, 0);
    EXPECT_EQ(target.refillAvailable, c.expectedRefill);
  }
}

TEST(TrailerGroups, ARunningRefillKeepsTheConnectedTrailerBlockedDuringASwap) {
  // The MP compressor refills MP bank 1 from an LP bank of the connected trailer; its continuation
  // check blocks that trailer's banks while a swap is in progress, and leaves them alone otherwise.
  for (const bool swapping : {true, false}) {
    SCOPED_TRACE(swapping ? "swap in progress" : "no swap");
    TestStation test = groupStation();
    Station& s = *test;
    const TrailerSwap& swap = s.trailerSwap;
    runStep(s, test.observers());
    if (swapping) {
      setTrailerPressure(s, 1, 5);
      runStep(s, test.observers());
      ASSERT_TRUE(swap.swapping);
    }
    // The range is read after the swap has started, so it is trailer 2 (banks 4 to 6) in the first
    // round and trailer 1 (banks 1 to 3) in the second.
    const int first = swap.groupFirstBank[swap.activeGroup];
    const int last = swap.groupLastBank[swap.activeGroup];
    for (int b = first; b <= last; ++b) {
      // Both flags are set to 1 by hand, so a 0 found after the call can only have been written by
      // runRefillControl.
      bankClass(s, kLowPressure).banks[b].dispensingAvailable = 1;
      bankClass(s, kLowPressure).banks[b].refillAvailable = 1;
    }
    // At 40 MPa the target still has room, so the pair is not dropped as full and the continuation
    // check is reached.
    setBankState(s, kMediumPressure, 1, 40 * kMPa);
    RefillCompressor& mp = s.mpCompressor;
    mp.active = true;
    mp.stopRequested = false;
    mp.targetBank = 1;
    mp.sourceBank = first;
    runRefillControl(s, mp);
    EXPECT_EQ(mp.active, 1);
    EXPECT_EQ(mp.targetBank, 1) << "the pair goes on";
    // The block does not stop the pair itself: the compressor keeps its target in both rounds, and
    // only the flags of the connected trailer's banks differ.
    const int value = swapping ? 0 : 1;
    for (int b = first; b <= last; ++b) {
      EXPECT_EQ(bankClass(s, kLowPressure).banks[b].dispensingAvailable, value) << "LP bank " << b;
      EXPECT_EQ(bankClass(s, kLowPressure).banks[b].refillAvailable, value) << "LP bank " << b;
    }
  }
}

}  // namespace
}  // namespace h2station

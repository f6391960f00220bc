// The supply feed target: the largest-room and class-order choices, the pressure limit, and the room
// with the dispensing share.
#include "storage/feed_target.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "station/bank_records.h"
#include "station/day_state.h"
#include "station/station.h"
#include "station/supply_records.h"
#include "storage/gh2_delivery.h"
#include "storage/lh2_supply.h"
#include "storage/onsite_production.h"
#include "storage/pipeline_supply.h"
#include "support/storage_test_helpers.h"

namespace h2station {
namespace {

using namespace testing;

// A bank made to qualify: below its class's fill limit and every feed limit, with a chosen room.
struct BankSetup {
  // Class codes are 1 for HP, 2 for MP and 3 for LP; banks count from 1.
  int code, bank;
  double pressure;  // MPa
  // A negative room makes the bank overfull.
  double room;      // kg
  // 0 stands for a bank that is withheld from dispensing, which blocks it as a feed target while
  // the refill rule is 0.
  int dispensingAvailable = 1;
};

// Every bank 1 m³, so that rooms of some kilograms fit every class; banks not named stay full.
TestStation feedStation(ParameterChanges changes, const std::vector<BankSetup>& banks) {
  // A volume given by the test itself takes precedence, since emplace does not replace an existing
  // key.
  changes.emplace("banks.hp.volume_m3", 1.0);
  changes.emplace("banks.mp.volume_m3", 1.0);
  changes.emplace("banks.lp.volume_m3", 1.0);
  TestStation test = quietStation(changes);
  for (const BankSetup& b : banks) {
    setBankState(*test, b.code, b.bank, b.pressure * kMPa);
    setRoom(*test, b.code, b.bank, b.room);
    // The flag is set before beginStep and has to survive it, because the choice cases rely on it.
    bankClass(*test, b.code).banks[b.bank].dispensingAvailable = b.dispensingAvailable;
  }
  beginStep(*test);
  return test;
}

// Expected class 0 means that no bank is taken. The LH2 pump test shares this type but leaves the
// modes empty and does not compare choiceRoom.
struct ChoiceCase {
  const char* name;
  std::vector<FeedMode> modes;
  int refillWhileDispensing;
  std::vector<BankSetup> banks;
  int targetClass, targetBank;
  double choiceRoom;
};

// The classes are scanned in the order HP, MP, LP, and within a class from the lowest pressure up,
// against a best room that starts at 0. A blocked bank still raises that best: with a dispensing
// HP bank of 12 kg, an MP bank of 11 kg loses and nothing is taken, while one of 13 kg wins. A
// free HP bank need not beat the best, except in pipeline mode, so a room of 3 kg is taken after
// 12 kg and choiceRoom remains 12.
TEST(FeedTarget, LargestRoomChoice) {
  const FeedMode gh2 = FeedMode::gh2Delivery, production = FeedMode::production,
                 pipeline = FeedMode::pipeline;
  const std::vector<FeedMode> all = {gh2, pipeline, production};
  const std::vector<ChoiceCase> cases = {
      {"equal rooms: HP before MP", all, 0, {{1, 1, 15, 10}, {2, 1, 15, 10}}, 1, 1, 10},
      {"a strictly larger MP room wins", all, 0, {{1, 1, 15, 10}, {2, 1, 15, 10.5}}, 2, 1, 10.5},
      {"a larger LP room wins over both", all, 0, {{1, 1, 15, 10}, {2, 1, 15, 13}, {3, 1, 10, 14}}, 3, 1, 14},
      {"the dispensing HP bank is not taken, yet its room must be beaten",
       all,
       0,
       {{1, 1, 15, 12, 0}, {2, 1, 15, 11}},
       0,
       0,
       12},
      {"an MP bank with more room than the dispensing HP bank is taken",
       all,
       0,
       {{1, 1, 15, 12, 0}, {2, 1, 15, 13}},
       2,
       1,
       13},
      {"refilled while dispensing, the dispensing bank is taken",
       all,
       1,
       {{1, 1, 15, 12, 0}, {2, 1, 15, 11}},
       1,
       1,
       12},
      {"HP needs no room: the next free HP bank is taken after the raised best",
       {gh2, production},
       0,
       {{1, 1, 15, 12, 0}, {1, 2, 16, 3}, {2, 1, 15, 11}},
       1,
       2,
       12},
      {"pipeline: that HP bank would need more room than the best",
       {pipeline},
       0,
       {{1, 1, 15, 12, 0}, {1, 2, 16, 3}, {2, 1, 15, 11}},
       0,
       0,
       12},
      {"the first free HP bank by pressure ends the HP scan",
       all,
       0,
       {{1, 1, 10, 5}, {1, 2, 20, 8}},
       1,
       1,
       5},
      {"the first free MP bank with more room ends the MP scan",
       all,
       0,
       {{2, 1, 10, 5}, {2, 2, 20, 8}},
       2,
       1,
       5},
      {"a refill rule other than 0 or 1 takes nothing", all, 2, {{1, 1, 15, 10}, {2, 1, 15, 11}}, 0, 0, 11},
      {"an HP bank without room is a candidate", {gh2, production}, 0, {{1, 1, 15, 0}}, 1, 1, 0},
      {"so is an overfull one", {gh2, production}, 0, {{1, 1, 15, -1}}, 1, 1, 0},
      {"pipeline: an HP bank without room is not", {pipeline}, 0, {{1, 1, 15, 0}}, 0, 0, 0},
      {"pipeline: nor an overfull one", {pipeline}, 0, {{1, 1, 15, -1}}, 0, 0, 0},
      {"a later class with positive room wins", all, 0, {{1, 1, 15, 0}, {2, 1, 15, 0.5}}, 2, 1, 0.5},
  };
  for (const ChoiceCase& c : cases) {
    for (FeedMode mode : c.modes) {
      SCOPED_TRACE(::testing::Message() << c.name << ", mode " << static_cast<int>(mode));
      TestStation test = feedStation({{"banks.refill_while_dispensing", c.refillWhileDispensing}}, c.banks);
      Station& s = *test;
      s.feedTarget.targetBank = {0, 7, 7, 7};  // left over from an earlier choice
      // The 25 MPa limit lies above every pressure in the table, so room, class and flags alone
      // decide.
      selectFeedTarget(s, mode, 25 * kMPa);
      EXPECT_EQ(s.feedTarget.targetClass, c.targetClass);
      // The best room is compared even when no bank is taken, which shows that blocked banks were
      // counted.
      EXPECT_DOUBLE_EQ(s.feedTarget.choiceRoom, c.choiceRoom);
      if (c.targetClass == 0) continue;
      // Entries of the other classes must be cleared to 0; a 7 that survived would look like a
      // second target.
      for (int code = 1; code <= 3; ++code)
        EXPECT_EQ(s.feedTarget.targetBank[code], code == c.targetClass ? c.targetBank : 0)
            << "class " << code;
      const StorageBank& taken = bankClass(s, c.targetClass).banks[c.targetBank];
      EXPECT_EQ(taken.refillAvailable, 0);
      // Taking a bank also takes it from dispensing unless banks are refilled while dispensing.
      int dispensingBefore = 1;
      // The bank's flag from the case is looked up because under refill rule 1 taking the bank
      // must leave it unchanged, be it 0 or 1.
      for (const BankSetup& b : c.banks)
        if (b.code == c.targetClass && b.bank == c.targetBank) dispensingBefore = b.dispensingAvailable;
      EXPECT_EQ(taken.dispensingAvailable, c.refillWhileDispensing == 0 ? 0 : dispensingBefore);
    }
  }
}

// The first class with a qualifying bank wins, and within it the bank with the lowest pressure. HP
// bank 2 at 70 MPa with 0.5 kg of room is preferred to bank 1 at 80 MPa with 1 kg, and even an
// overfull HP bank goes before an MP bank with 20 kg.
TEST(FeedTarget, ClassOrderChoiceOfTheLh2PumpIgnoresRoom) {
  const std::vector<ChoiceCase> cases = {
      {"a qualifying HP bank wins over far roomier MP and LP banks",
       {},
       0,
       {{1, 1, 80, 1}, {2, 1, 10, 20}, {3, 1, 5, 15}},
       1,
       1,
       0},
      {"lowest pressure first", {}, 0, {{1, 1, 80, 1}, {1, 2, 70, 0.5}}, 1, 2, 0},
      {"MP only when no HP bank may be taken",
       {},
       0,
       {{1, 1, 80, 1, 0}, {2, 1, 10, 20}, {3, 1, 5, 15}},
       2,
       1,
       0},
      {"LP last", {}, 0, {{3, 2, 5, 15}}, 3, 2, 0},
      {"no room test at all", {}, 0, {{1, 1, 15, -1}, {2, 1, 10, 20}}, 1, 1, 0},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestStation test = feedStation({}, c.banks);
    Station& s = *test;
    // With a limit of 95 MPa the HP banks at 70 and 80 MPa qualify, which the 25 MPa of the
    // previous test would exclude.
    selectFeedTarget(s, FeedMode::lh2Pump, 95 * kMPa);
    EXPECT_EQ(s.feedTarget.targetClass, c.targetClass);
    EXPECT_EQ(s.feedTarget.targetBank[c.targetClass], c.targetBank);
    EXPECT_EQ(bankClass(s, c.targetClass).banks[c.targetBank].refillAvailable, 0);
  }
}

// Each supply's own call, with its own pressure limit read from its parameters (all at 50 MPa here).
struct SupplyCase {
  const char* name;
  ParameterChanges changes;
  std::function<void(Station&)> run;
};

// A trigger of 101 % is above the level of a full station, so those supplies start at once. The 50
// MPa limit is far below the HP fill limit, so a bank can be at the feed limit without being full.
std::vector<SupplyCase> supplyCases() {
  return {
      {"GH2 delivery",
       {{"supply", 1}, {"gh2.trigger_level_percent", 101}, {"gh2.max_fill_pressure_mpa", 50}},
       runGh2Delivery},
      {"LH2 pump", {{"supply", 2}, {"lh2.tank_count", 1}, {"lh2.pump_stop_pressure_mpa", 50}}, runLh2Pump},
      {"pipeline",
       {{"supply", 4}, {"pipeline.trigger_level_percent", 101}, {"pipeline.pressure_mpa", 50}},
       runPipelineSupply},
      {"on-site production",
       {{"supply", 5}, {"production.trigger_level_percent", 101}, {"production.pressure_mpa", 50}},
       runOnsiteProduction},
  };
}

// The limit itself is excluded: 50 MPa gives no target, 1 Pa less makes HP bank 1 the target. All
// other banks are full, so none can step in for it.
TEST(FeedTarget, ABankAtThePressureLimitIsNotACandidate) {
  for (const SupplyCase& supply : supplyCases()) {
    for (double offset : {0.0, -1.0}) {
      SCOPED_TRACE(std::string(supply.name) + (offset == 0.0 ? ": at the limit" : ": 1 Pa below"));
      TestStation test = feedStation(supply.changes, {});
      Station& s = *test;
      setBankState(s, kHighPressure, 1, 50 * kMPa + offset);
      setRoom(s, kHighPressure, 1, 5);
      // The bank was changed after the beginStep inside feedStation, so the step is begun again
      // before the supply runs.
      beginStep(s);
      supply.run(s);
      EXPECT_EQ(s.feedTarget.targetClass, offset == 0.0 ? 0 : 1);
      EXPECT_EQ(s.feedTarget.targetBank[kHighPressure], offset == 0.0 ? 0 : 1);
    }
  }
}

// What a vehicle draws from the fed bank makes extra room for the supply. GH2 delivery counts this
// share under refill rule 1, the LH2 pump under either rule, and pipeline and production for HP or
// under rule 1.
TEST(FeedTarget, RoomCountsTheDispensingShareByMode) {
  struct Case {
    FeedMode mode;
    int refillWhileDispensing, targetClass;
    bool share;
  };
  const FeedMode gh2 = FeedMode::gh2Delivery, lh2 = FeedMode::lh2Pump, pipeline = FeedMode::pipeline,
                 production = FeedMode::production;
  const std::vector<Case> cases = {
      {gh2, 0, 1, false},        {gh2, 1, 1, true},        {gh2, 0, 2, false},       {gh2, 1, 3, true},
      {lh2, 0, 1, true},         {lh2, 0, 2, true},        {lh2, 1, 3, true},        {pipeline, 0, 1, true},
      {pipeline, 0, 2, false},   {pipeline, 1, 2, true},   {pipeline, 0, 3, false},  {production, 0, 1, true},
      {production, 0, 3, false}, {production, 1, 3, true}, {production, 1, 2, true},
  };
  const double dispenserFlow = 0.05;  // kg/s of one dispenser
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << static_cast<int>(c.mode) << ", refill rule "
                                      << c.refillWhileDispensing << ", class " << c.targetClass);
    TestStation test = feedStation({{"banks.refill_while_dispensing", c.refillWhileDispensing}}, {});
    Station& s = *test;
    setRoom(s, c.targetClass, 1, 2.0);
    // Target and dispenser are set by hand, so feedRoom is tested apart from the choice of a bank.
    s.feedTarget.targetClass = c.targetClass;
    s.feedTarget.targetBank[c.targetClass] = 1;
    s.dispensers[0].fillState = FillState::filling;
    s.dispensers[0].activeBankClass = c.targetClass;
    s.dispensers[0].activeBank = 1;
    s.dispensers[0].dispenserFlow = dispenserFlow;
    const double empty = bankClass(s, c.targetClass).fullMass - bankClass(s, c.targetClass).banks[1].mass;
    // With 2 kg of room and the share counted, the result is 2 + 0.9 * 0.05 = 2.045 kg for the
    // step of 1 s.
    EXPECT_DOUBLE_EQ(feedRoom(s, c.mode), empty + (c.share ? 0.9 * dispenserFlow : 0.0));
    // No share unless a vehicle is being filled from this very bank.
    s.dispensers[0].activeBank = 2;
    EXPECT_DOUBLE_EQ(feedRoom(s, c.mode), empty);
    s.dispensers[0].activeBank = 1;
    s.dispensers[0].fillState = FillState::idle;
    // The dispenser still names this bank and still has a flow, so the fill state alone removes
    // the share.
    EXPECT_DOUBLE_EQ(feedRoom(s, c.mode), empty);
  }
}

}  // namespace
}  // namespace h2station

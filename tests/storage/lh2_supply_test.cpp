// LH2 supply: the tanks and their deliveries, and the pump that feeds one bank at a time.
#include "storage/lh2_supply.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "day/day_loop.h"
#include "station/bank_records.h"
#include "station/station.h"
#include "station/supply_records.h"
#include "storage/banks.h"
#include "support/storage_test_helpers.h"

namespace h2station {
namespace {

using namespace testing;

// One 1 m³ tank (70 kg), deliveries of 1 kg a step below 40 %, a pump of 30 kg/h up to 95 MPa.
TestStation lh2Station(ParameterChanges changes = {}) {
  // emplace leaves a key the caller has already set, so a test's own value wins over these
  // defaults. The first test relies on this: its tank count of 0 survives the 1 given in the next
  // line.
  changes.emplace("supply", 2);
  changes.emplace("lh2.tank_count", 1);
  return quietStation(changes);
}

TEST(Lh2Storage, WithoutTanksThereIsNoCapacityNoPumpAndNoDelivery) {
  TestStation test = lh2Station({{"lh2.tank_count", 0}});
  Station& s = *test;
  EXPECT_EQ(s.lh2Storage.capacity, 0.0);
  EXPECT_FALSE(s.parameters.lh2PumpPresent);
  // An HP bank with room gives a pump something to feed, so a flow of 0 and a target class of 0
  // come from the missing pump and not from a lack of targets.
  setBankState(s, kHighPressure, 1, 60 * kMPa);
  for (int step = 0; step < 40; ++step) runStep(s, test.observers());
  EXPECT_EQ(s.lh2Delivery.inProgress, 0);
  EXPECT_EQ(s.lh2Delivery.deliveredTotal, 0.0);
  EXPECT_EQ(s.lh2Pump.flow, 0.0);
  EXPECT_EQ(s.feedTarget.targetClass, 0);
  const std::vector<std::string> lines = timeSeriesLines(test);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(csvFields(lines.back())[1], "0.00");  // LH2 storage mass
}

TEST(Lh2Delivery, ADeliveryAddsItsRateUntilTheTanksAreFull) {
  struct Case {
    double shortOfCapacity, rate;  // kg
    double added;                  // kg
    bool stillDelivering;
  };
  // The tanks take the smaller of the rate and the room left. 4 kg short at 10 kg a step adds 4
  // and ends the delivery; exactly 10 short fills the tanks and ends it in the same step; 15 short
  // adds 10 and goes on with 5 kg still to come. The 99 % trigger is needed because 66 of 70 kg is
  // already 94.3 %.
  const std::vector<Case> cases = {{4, 10, 4, false}, {10, 10, 10, false}, {15, 10, 10, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shortOfCapacity);
    TestStation test =
        lh2Station({{"lh2.delivery_rate_kg_per_s", c.rate}, {"lh2.trigger_level_percent", 99}});
    Lh2Storage& storage = test->lh2Storage;
    ASSERT_EQ(storage.capacity, 70.0);
    storage.mass = storage.capacity - c.shortOfCapacity;
    // Level and mass are separate fields, and the start of a delivery is decided by the level, so
    // a test that sets the mass must set the level to match.
    storage.level = storage.mass / storage.capacity * 100.0;
    runLh2Delivery(*test);
    EXPECT_EQ(test->lh2Delivery.deliveredTotal, c.added);
    EXPECT_EQ(test->lh2Delivery.inProgress, c.stillDelivering ? 1 : 0);
    EXPECT_DOUBLE_EQ(storage.mass, storage.capacity - c.shortOfCapacity + c.added);
    EXPECT_DOUBLE_EQ(storage.level, storage.mass / storage.capacity * 100.0);
  }
}

TEST(Lh2Delivery, StartsOnlyBelowTheTriggerLevel) {
  for (double level : {40.0, std::nextafter(40.0, 0.0)}) {
    SCOPED_TRACE(level);
    TestStation test = lh2Station();
    Lh2Storage& storage = test->lh2Storage;
    // 28 kg is 40 % of 70 kg and stays the same in both rounds. Only the level differs, by one
    // representable double, which shows that the trigger compares the level strictly. A delivery
    // that starts adds its first 1 kg in the same step, hence 29.
    storage.mass = 28.0;
    storage.level = level;
    runLh2Delivery(*test);
    const bool started = level < 40.0;
    EXPECT_EQ(test->lh2Delivery.inProgress, started ? 1 : 0);
    EXPECT_EQ(storage.mass, started ? 29.0 : 28.0);
  }
}

TEST(Lh2Pump, FeedsTheFirstQualifyingHpBankOverARoomierMpBank) {
  TestStation test = lh2Station();
  Station& s = *test;
  // Both banks have room and the MP bank far more, so the choice of HP bank 1 shows that class
  // order comes before room. 85 MPa is still below the pump's 95 MPa.
  setBankState(s, kHighPressure, 1, 85 * kMPa);
  setBankState(s, kMediumPressure, 1, 10 * kMPa);
  beginStep(s);
  runLh2Pump(s);
  EXPECT_EQ(s.lh2Pump.active, 1);
  EXPECT_EQ(s.feedTarget.targetClass, kHighPressure);
  EXPECT_EQ(s.feedTarget.targetBank[kHighPressure], 1);
  EXPECT_EQ(s.feedTarget.targetBank[kMediumPressure], 0);
  // 30 kg/h spread over 3600 s is about 0.00833 kg in a step of 1 s.
  const double rate = 30.0 / 3600.0;
  EXPECT_DOUBLE_EQ(s.lh2Pump.flow, rate);
  EXPECT_DOUBLE_EQ(s.lh2Storage.mass, 70.0 - rate);
  const StorageBank& hp1 = bankClass(s, kHighPressure).banks[1];
  // runLh2Pump takes the gas from the tanks at once, but the bank's mass is checked only after
  // advanceBanks. hp1 is a reference, so it shows the new mass.
  advanceBanks(s);
  EXPECT_NEAR(hp1.mass, hp1.stepStart.mass + rate, 1e-12);
}

TEST(Lh2Pump, StopsWhenTheTargetHasNoRoomOrTheTanksAreEmpty) {
  struct Case {
    const char* name;
    double room;    // kg the target still takes
    double liquid;  // kg in the tanks
    double flow;    // kg this step; 0: the pump stops
  };
  // Two limits are tried from both sides. 1/3600 kg is 0.0002778, so a room of 0.000277 stops the
  // pump while 0.000278 is fed, and the flow is then cut to that room instead of the full 0.00833.
  // The tanks must hold at least 0.1 kg.
  const std::vector<Case> cases = {
      {"room just below 1/3600 kg", 0.000277, 70, 0},
      {"room just above 1/3600 kg", 0.000278, 70, 0.000278},
      {"tanks below 0.1 kg", 1, 0.0999, 0},
      {"tanks at 0.1 kg", 1, 0.1, 30.0 / 3600.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestStation test = lh2Station();
    Station& s = *test;
    setBankState(s, kHighPressure, 1, 85 * kMPa);
    setRoom(s, kHighPressure, 1, c.room);
    s.lh2Storage.mass = c.liquid;
    s.lh2Storage.level = 50.0;  // stale: each step of a feed sets it again from the mass
    beginStep(s);
    runLh2Pump(s);
    const double flow = c.flow;
    EXPECT_NEAR(s.lh2Pump.flow, flow, 1e-12);
    EXPECT_EQ(s.lh2Pump.active, flow > 0.0 ? 1 : 0);
    EXPECT_EQ(s.feedTarget.targetClass, flow > 0.0 ? kHighPressure : 0);
    EXPECT_EQ(s.feedTarget.targetBank[kHighPressure], flow > 0.0 ? 1 : 0);
    // A bank being fed is closed to other refills; when the pump stops, the bank is released
    // again.
    EXPECT_EQ(bankClass(s, kHighPressure).banks[1].refillAvailable, flow > 0.0 ? 0 : 1);
    EXPECT_NEAR(s.lh2Storage.mass, c.liquid - flow, 1e-12);
    EXPECT_DOUBLE_EQ(s.lh2Storage.level, s.lh2Storage.mass / 70.0 * 100.0);
  }
}

TEST(Lh2Pump, WithNothingToFeedTheTanksAreNotTouched) {
  TestStation test = lh2Station();
  Station& s = *test;
  s.lh2Storage.level = 50.0;  // stale on purpose
  beginStep(s);
  runLh2Pump(s);
  EXPECT_EQ(s.lh2Pump.active, 0);
  EXPECT_EQ(s.lh2Pump.flow, 0.0);
  EXPECT_EQ(s.lh2Storage.mass, 70.0);
  // The stale level survives here, whereas the test above sees it replaced even in a step where
  // the pump stops. The level is recomputed only when there is a target to work on.
  EXPECT_EQ(s.lh2Storage.level, 50.0);
}

TEST(Lh2Pump, RestartsOnlyOnceADeliveryHasRaisedTheMass) {
  // Refilled while dispensing, the stopped target may be taken again at once.
  TestStation test = lh2Station({{"lh2.delivery_rate_kg_per_s", 0.03}, {"banks.refill_while_dispensing", 1}});
  Station& s = *test;
  setBankState(s, kMediumPressure, 1, 10 * kMPa);
  // The pump needs 0.1 kg in the tanks. With 0.03 kg delivered a step, 0.08 kg is still too little
  // and 0.11 kg is enough, so the restart falls in the second step.
  s.lh2Storage.mass = 0.05;
  s.lh2Storage.level = 0.05 / 70.0 * 100.0;
  // Each step's delivery comes before the pump: 0.08 kg in the first step, 0.11 kg in the second.
  runStep(s, test.observers());
  EXPECT_EQ(s.lh2Delivery.inProgress, 1);
  EXPECT_EQ(s.lh2Pump.active, 0);
  EXPECT_EQ(s.lh2Pump.flow, 0.0);
  EXPECT_NEAR(s.lh2Storage.mass, 0.08, 1e-12);
  runStep(s, test.observers());
  EXPECT_EQ(s.lh2Pump.active, 1);
  EXPECT_EQ(s.feedTarget.targetClass, kMediumPressure);
  EXPECT_DOUBLE_EQ(s.lh2Pump.flow, 30.0 / 3600.0);
  EXPECT_NEAR(s.lh2Storage.mass, 0.11 - 30.0 / 3600.0, 1e-12);
}

}  // namespace
}  // namespace h2station

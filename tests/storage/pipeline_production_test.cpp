// The two feeds at a fixed delivery pressure, the pipeline and the on-site production: when they
// choose a bank, when they drop it, and how much they put into it each step.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "day/day_loop.h"
#include "station/bank_records.h"
#include "station/station.h"
#include "storage/banks.h"
#include "storage/onsite_production.h"
#include "storage/pipeline_supply.h"
#include "support/storage_test_helpers.h"

namespace h2station {
namespace {

using namespace testing;

// Both deliver at 25 MPa; the pipeline up to 36 kg/h below 80 %, production 30 kg/h below 85 %.
struct FeedCase {
  // Hides the differences between the two feeds behind functions on the station, so that one test
  // body can run and check either of them.
  const char* name;
  ParameterChanges changes;
  std::function<void(Station&)> run;
  std::function<int(const Station&)> active;
  std::function<double(const Station&)> stepMass;  // kg put into the target this step
  std::function<double(const Station&)> total;
  double trigger;  // %
};

// The pipeline's flow is already the mass of one step, while the production's flow is a rate and
// has to be multiplied by the time step. The order matters to the tests that pick a feed by index:
// 0 is the pipeline, 1 the production.
std::vector<FeedCase> feeds() {
  return {
      {"pipeline",
       {{"supply", 4}, {"pipeline.max_flow_kg_per_h", 36}},
       runPipelineSupply,
       [](const Station& s) { return s.pipeline.active; },
       [](const Station& s) { return s.pipeline.flow; },
       [](const Station& s) { return s.pipeline.suppliedTotal; },
       80},
      {"on-site production",
       {{"supply", 5}},
       runOnsiteProduction,
       [](const Station& s) { return s.production.active; },
       [](const Station& s) { return s.production.flow * s.state.timeStep; },
       [](const Station& s) { return s.production.producedTotal; },
       85},
  };
}

TestStation feedStation(const FeedCase& feed, ParameterChanges changes = {}) {
  // insert skips keys that are already present, so a test's own changes win over those of the
  // feed: a maximum flow of 108 kg/h passed in is not put back to 36.
  changes.insert(feed.changes.begin(), feed.changes.end());
  return quietStation(changes);
}

TEST(FixedPressureFeeds, NothingIsFedAtOrAboveTheTriggerLevel) {
  for (const FeedCase& feed : feeds()) {
    // For the pipeline these are 85, 80 and 79.999 %. Only the last one feeds, so the trigger
    // level itself does not count as below.
    for (double level : {feed.trigger + 5.0, feed.trigger, feed.trigger - 0.001}) {
      SCOPED_TRACE(::testing::Message() << feed.name << " at " << level << " %");
      TestStation test = feedStation(feed);
      Station& s = *test;
      setBankState(s, kLowPressure, 1, 1 * kMPa);  // a nearly empty bank
      beginStep(s);
      // Set after beginStep and directly before the feed, so that the decision rests on this
      // number and not on what the banks hold.
      s.storage.storageLevel = level;
      feed.run(s);
      const bool fed = level < feed.trigger;
      EXPECT_EQ(feed.active(s), fed ? 1 : 0);
      EXPECT_EQ(s.feedTarget.targetClass, fed ? kLowPressure : 0);
      EXPECT_EQ(feed.stepMass(s) > 0.0, fed);
      EXPECT_EQ(feed.total(s), feed.stepMass(s));
    }
  }
}

TEST(FixedPressureFeeds, APipelineTriggerOf79Point9ActsAs79) {
  const FeedCase pipeline = feeds()[0];
  // The fraction of the trigger is cut off, not rounded. 79.5 tells the two apart: it is below
  // 79.9 and below 80, yet nothing is fed. 79.0 shows that the comparison with the cut value is
  // strict.
  for (double level : {79.5, 79.0, 78.999}) {
    SCOPED_TRACE(level);
    TestStation test = feedStation(pipeline, {{"pipeline.trigger_level_percent", 79.9}});
    Station& s = *test;
    EXPECT_EQ(s.parameters.pipelineTriggerLevel, 79);
    setBankState(s, kLowPressure, 1, 1 * kMPa);
    beginStep(s);
    s.storage.storageLevel = level;
    runPipelineSupply(s);
    EXPECT_EQ(s.pipeline.active, level < 79.0 ? 1 : 0);
  }
}

TEST(FixedPressureFeeds, ATargetIsDroppedAboveTheDeliveryPressureLessOneTenthMegapascal) {
  for (const FeedCase& feed : feeds()) {
    // The limit is 25 − 0.1 = 24.9 MPa and belongs to the allowed range: exactly there the target
    // is kept, one pascal higher it is dropped. The trigger of 101 % keeps the storage level from
    // ending the feed first.
    for (double offset : {0.0, 1.0}) {
      SCOPED_TRACE(::testing::Message() << feed.name << ", " << offset << " Pa above 24.9 MPa");
      TestStation test = feedStation(
          feed, {{"pipeline.trigger_level_percent", 101}, {"production.trigger_level_percent", 101}});
      Station& s = *test;
      setBankState(s, kHighPressure, 1, 20 * kMPa);
      beginStep(s);
      feed.run(s);
      ASSERT_EQ(s.feedTarget.targetBank[kHighPressure], 1);
      // Far below the HP class's own fill limit, at the limit of the delivery pressure.
      setBankState(s, kHighPressure, 1, 24.9 * kMPa + offset);
      beginStep(s);
      feed.run(s);
      const bool kept = offset == 0.0;
      EXPECT_EQ(s.feedTarget.targetBank[kHighPressure], kept ? 1 : 0);
      EXPECT_EQ(feed.active(s), kept ? 1 : 0);
      EXPECT_EQ(feed.stepMass(s) > 0.0, kept);
      // A kept target stays reserved with a refill flag of 0; dropping it makes the bank available
      // for refilling again.
      EXPECT_EQ(bankClass(s, kHighPressure).banks[1].refillAvailable, kept ? 0 : 1);
    }
  }
}

TEST(FixedPressureFeeds, AChoiceWithLessThanOneHundredthOfAKilogramOfRoomStartsNoFeed) {
  struct Case {
    double room;  // kg of the only bank that lacks gas
    bool fed;
  };
  for (const FeedCase& feed : feeds()) {
    // The limit lies between 0.0099 and 0.011 kg and is not the flow of a step: production at 30
    // kg/h needs only 0.00833 kg, which would fit into 0.0099 kg, but it does not start either.
    for (const Case& c : std::vector<Case>{{0.005, false}, {0.0099, false}, {0.011, true}}) {
      SCOPED_TRACE(::testing::Message() << feed.name << ", room " << c.room);
      TestStation test = feedStation(
          feed, {{"pipeline.trigger_level_percent", 101}, {"production.trigger_level_percent", 101}});
      Station& s = *test;
      setBankState(s, kHighPressure, 1, 20 * kMPa);
      setRoom(s, kHighPressure, 1, c.room);
      beginStep(s);
      feed.run(s);
      EXPECT_EQ(feed.active(s), c.fed ? 1 : 0);
      EXPECT_EQ(s.feedTarget.targetClass, c.fed ? kHighPressure : 0);
      EXPECT_EQ(feed.stepMass(s) > 0.0, c.fed);
    }
  }
}

TEST(FixedPressureFeeds, AnHpBankWithoutRoomStopsProductionAtOnceAndIsNoPipelineTarget) {
  for (const FeedCase& feed : feeds()) {
    SCOPED_TRACE(feed.name);
    TestStation test = feedStation(
        feed, {{"pipeline.trigger_level_percent", 101}, {"production.trigger_level_percent", 101}});
    Station& s = *test;
    setBankState(s, kHighPressure, 1, 20 * kMPa);
    // Room is the class's full mass less the bank's mass, so −0.5 stands for a bank half a
    // kilogram over full, although its pressure of 20 MPa alone would qualify.
    setRoom(s, kHighPressure, 1, -0.5);
    beginStep(s);
    feed.run(s);
    EXPECT_EQ(feed.active(s), 0);
    EXPECT_EQ(s.feedTarget.targetClass, 0);
    EXPECT_EQ(feed.stepMass(s), 0.0);
    // The negative room must not be left behind as the room of a choice; it reads 0 after either
    // feed.
    EXPECT_EQ(s.feedTarget.choiceRoom, 0.0);
  }
}

TEST(FixedPressureFeeds, EachStepFeedsTheRatedFlowAndTheTargetReceivesIt) {
  struct Case {
    const FeedCase feed;
    ParameterChanges changes;
    double perStep;  // kg
  };
  // With steps of one second, 36 kg/h is 36 / 3600 = 0.01 kg a step and 3.6 kg/h is 0.001 kg.
  const std::vector<Case> cases = {
      {feeds()[0], {{"pipeline.max_flow_kg_per_h", 36}}, 0.01},
      {feeds()[1], {{"production.rate_kg_per_h", 3.6}}, 0.001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.feed.name);
    TestStation test = feedStation(c.feed, c.changes);
    Station& s = *test;
    for (int b = 1; b <= 3; ++b) setBankState(s, kLowPressure, b, 5 * kMPa);
    // Sums the banks of all classes, so that gas that ended up in a bank other than the target
    // would still be counted.
    const double storedBefore = [&] {
      double sum = 0.0;
      for (const BankClass& k : s.classes)
        for (int b = 1; b <= k.count; ++b) sum += k.banks[b].mass;
      return sum;
    }();
    double previousTotal = 0.0;
    for (int step = 1; step <= 50; ++step) {
      runStep(s);
      // Guards the premise: if the storage level reached the trigger, the feed would stop for that
      // reason and the checks below would mislead.
      ASSERT_LT(s.storage.storageLevel, c.feed.trigger);
      EXPECT_NEAR(c.feed.stepMass(s), c.perStep, 1e-15) << "step " << step;
      // The tolerance is wider than for the step mass because the difference of two running totals
      // carries their rounding.
      EXPECT_NEAR(c.feed.total(s) - previousTotal, c.perStep, 1e-12) << "step " << step;
      previousTotal = c.feed.total(s);
    }
    // Lowest pressure first, the higher number first among equals: LP bank 3 took it all.
    EXPECT_EQ(s.feedTarget.targetBank[kLowPressure], 3);
    double storedAfter = 0.0;
    for (const BankClass& k : s.classes)
      for (int b = 1; b <= k.count; ++b) storedAfter += k.banks[b].mass;
    EXPECT_NEAR(storedAfter - storedBefore, c.feed.total(s), 1e-9);
    EXPECT_NEAR(c.feed.total(s), 50 * c.perStep, 1e-12);
  }
}

TEST(FixedPressureFeeds, ATargetWithLessRoomThanAStepsFlowReceivesExactlyItsRoom) {
  struct Case {
    const FeedCase feed;
    ParameterChanges changes;
  };
  // 108 kg/h is 0.03 kg a step, more than the 0.02 kg the target still takes.
  const std::vector<Case> cases = {
      {feeds()[0], {{"pipeline.max_flow_kg_per_h", 108}, {"pipeline.trigger_level_percent", 101}}},
      {feeds()[1], {{"production.rate_kg_per_h", 108}, {"production.trigger_level_percent", 101}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.feed.name);
    TestStation test = feedStation(c.feed, c.changes);
    Station& s = *test;
    setBankState(s, kLowPressure, 1, 10 * kMPa);
    setRoom(s, kLowPressure, 1, 0.02);
    beginStep(s);
    c.feed.run(s);
    const BankClass& lp = bankClass(s, kLowPressure);
    // Computed from the mass at the start of the step, the same basis as the feed uses, so the
    // step mass can be compared to within a few units in the last place.
    const double room = lp.fullMass - lp.banks[1].stepStart.mass;
    ASSERT_EQ(s.feedTarget.targetBank[kLowPressure], 1);
    EXPECT_DOUBLE_EQ(c.feed.stepMass(s), room);
    EXPECT_DOUBLE_EQ(c.feed.total(s), room);
    // The bank's gain is checked after this call, when the capped 0.02 kg has brought it to the
    // full mass and not beyond.
    advanceBanks(s);
    EXPECT_NEAR(lp.banks[1].mass, lp.fullMass, 1e-12);
  }
}

}  // namespace
}  // namespace h2station

// GH2 delivery: the call of a trailer by the storage level, its visit and the pause after it, the flow
// that falls with the trailer's mass, and the hand-over from a full target to the next.
#include "storage/gh2_delivery.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "day/day_loop.h"
#include "physics/property_lookups.h"
#include "station/bank_records.h"
#include "station/station.h"
#include "station/supply_records.h"
#include "storage/banks.h"
#include "support/storage_test_helpers.h"

namespace h2station {
namespace {

using namespace testing;

// Trailers of 300 kg that give 0.05 kg/s when full, called below 75 % and filling below 25 MPa.
TestStation deliveryStation(ParameterChanges changes = {}) {
  changes.emplace("supply", 1);
  return quietStation(changes);
}

TEST(Gh2Delivery, ATrailerIsCalledOnlyBelowTheTriggerLevel) {
  struct Case {
    double level;
    bool called;
  };
  for (const Case& c : std::vector<Case>{{75.0, false}, {std::nextafter(75.0, 0.0), true}, {80.0, false}}) {
    SCOPED_TRACE(c.level);
    TestStation test = deliveryStation();
    Station& s = *test;
    beginStep(s);
    s.storage.storageLevel = c.level;
    runGh2Delivery(s);
    EXPECT_EQ(s.gh2Delivery.inProgress, c.called ? 1 : 0);
    EXPECT_EQ(s.gh2Delivery.count, c.called ? 1 : 0);
  }
}

// Trailers called at once (the full station is below a 101 % trigger) that find every bank full.
struct Visits {
  std::vector<double> arrivals, departures;  // clock, s
};

Visits visitsOverSteps(int maxDeliveries, int steps) {
  TestStation test = deliveryStation({{"gh2.trigger_level_percent", 101},
                                      {"gh2.delivery_duration_s", 50},
                                      {"gh2.max_deliveries", static_cast<double>(maxDeliveries)}});
  Station& s = *test;
  Visits visits;
  int count = 0, inProgress = 0;
  for (int step = 0; step < steps; ++step) {
    runStep(s);
    if (s.gh2Delivery.count != count) visits.arrivals.push_back(s.state.clock);
    if (inProgress == 1 && !s.gh2Delivery.inProgress) visits.departures.push_back(s.state.clock);
    count = s.gh2Delivery.count;
    inProgress = s.gh2Delivery.inProgress;
    EXPECT_EQ(s.gh2Delivery.flow, 0.0);
  }
  return visits;
}

TEST(Gh2Delivery, ATrailerStaysForTheDurationAndTheNextComesOnlyAfterAPause) {
  const Visits visits = visitsOverSteps(3, 720);
  // Called at 1 s, gone when 50 s have elapsed, and the next called in the first step after 51 + 600 s.
  EXPECT_EQ(visits.arrivals, (std::vector<double>{1.0, 652.0}));
  EXPECT_EQ(visits.departures, (std::vector<double>{51.0, 702.0}));
}

TEST(Gh2Delivery, NoMoreTrailersThanTheDailyMaximum) {
  EXPECT_TRUE(visitsOverSteps(0, 100).arrivals.empty());
  EXPECT_EQ(visitsOverSteps(1, 720).arrivals, (std::vector<double>{1.0}));
}

// LP bank 1 at 10 MPa takes several kilograms; all other banks are full.
TestStation stationWithEmptyLpBank() {
  TestStation test = deliveryStation({{"gh2.trigger_level_percent", 101}});
  setBankState(*test, kLowPressure, 1, 10 * kMPa);
  return test;
}

TEST(Gh2Delivery, TheFlowFallsWithTheMassLeftInTheTrailer) {
  struct Case {
    double trailerMass;  // kg left of 300
    double flow;         // kg/s
  };
  for (const Case& c : std::vector<Case>{{300, 0.05}, {150, 0.025}, {30, 0.005}}) {
    SCOPED_TRACE(c.trailerMass);
    TestStation test = stationWithEmptyLpBank();
    Station& s = *test;
    Gh2Delivery& g = s.gh2Delivery;
    g.trailerMass[1] = c.trailerMass;
    g.trailerDensity[1] = c.trailerMass / g.trailerVolume;
    beginStep(s);
    runGh2Delivery(s);
    ASSERT_EQ(s.feedTarget.targetClass, kLowPressure);
    ASSERT_EQ(s.feedTarget.targetBank[kLowPressure], 1);
    EXPECT_NEAR(g.flow, c.flow, 1e-15);
    EXPECT_NEAR(g.trailerMass[1], c.trailerMass - c.flow, 1e-12);
    advanceBanks(s);
    EXPECT_NEAR(g.deliveredTotal, c.flow, 1e-15);
    EXPECT_NEAR(g.delivered[1], c.flow, 1e-15);
  }
}

TEST(Gh2Delivery, AFullTargetHandsThatStepsFlowToTheNextTarget) {
  TestStation test = stationWithEmptyLpBank();
  Station& s = *test;
  setBankState(s, kLowPressure, 2, 12 * kMPa);
  beginStep(s);
  runGh2Delivery(s);
  ASSERT_EQ(s.feedTarget.targetBank[kLowPressure], 1);
  advanceBanks(s);
  // LP bank 1 becomes full before the next step.
  setBankState(s, kLowPressure, 1, 19.95 * kMPa);
  beginStep(s);
  const double deliveredBefore = s.gh2Delivery.deliveredTotal;
  runGh2Delivery(s);
  EXPECT_EQ(bankClass(s, kLowPressure).banks[1].refillAvailable, 1);
  EXPECT_EQ(s.feedTarget.targetClass, kLowPressure);
  EXPECT_EQ(s.feedTarget.targetBank[kLowPressure], 2);
  const double flow = s.gh2Delivery.flow;
  EXPECT_GT(flow, 0.049);
  advanceBanks(s);
  const BankClass& lp = bankClass(s, kLowPressure);
  EXPECT_NEAR(lp.banks[2].mass, lp.banks[2].stepStart.mass + flow, 1e-12);
  EXPECT_EQ(lp.banks[1].mass, lp.banks[1].stepStart.mass);
  EXPECT_NEAR(s.gh2Delivery.deliveredTotal, deliveredBefore + flow, 1e-15);
}

TEST(Gh2Delivery, ATargetThatRisesAboveTheFillPressureIsFedUntilFull) {
  TestStation test = deliveryStation({{"gh2.trigger_level_percent", 101}});
  Station& s = *test;
  setBankState(s, kMediumPressure, 1, 20 * kMPa);
  beginStep(s);
  runGh2Delivery(s);
  ASSERT_EQ(s.feedTarget.targetClass, kMediumPressure);
  struct Case {
    double pressure;  // MPa
    bool stillFed;
  };
  for (const Case& c : std::vector<Case>{{30, true}, {44.9, true}, {44.95, false}}) {
    SCOPED_TRACE(c.pressure);
    setBankState(s, kMediumPressure, 1, c.pressure * kMPa);
    beginStep(s);
    runGh2Delivery(s);
    EXPECT_EQ(s.feedTarget.targetBank[kMediumPressure], c.stillFed ? 1 : 0);
    EXPECT_EQ(s.gh2Delivery.flow > 0.0, c.stillFed);
  }
}

TEST(Gh2Delivery, TheTrailerPostsWhatItFeedsAndCountsIt) {
  TestStation test = deliveryStation({{"gh2.trigger_level_percent", 101}});
  Station& s = *test;
  setBankState(s, kMediumPressure, 1, 20 * kMPa);
  beginStep(s);
  runGh2Delivery(s);
  ASSERT_EQ(s.feedTarget.targetBank[kMediumPressure], 1);
  ASSERT_EQ(s.ledger.entries.size(), 1u);
  const LedgerEntry& entry = s.ledger.entries[0];
  EXPECT_EQ(entry.from, (Place{PlaceKind::gh2Trailer, 0, 1}));
  EXPECT_EQ(entry.to, bankPlace(kMediumPressure, 1));
  EXPECT_EQ(entry.mass, s.gh2Delivery.flow * s.state.timeStep);
  EXPECT_EQ(s.gh2Delivery.delivered[1], entry.mass);
  EXPECT_EQ(s.gh2Delivery.deliveredTotal, entry.mass);
  // The bank takes the gas at its own pressure and the ambient temperature.
  const BankSnapshot& start = bankClass(s, kMediumPressure).banks[1].stepStart;
  EXPECT_EQ(entry.enthalpy, start.pressure / start.density +
                                internalEnergyAt(tables(s), start.pressure, s.parameters.ambientTemperature));
  ASSERT_EQ(s.ledger.events.size(), 1u);
  EXPECT_EQ(s.ledger.events[0].kind, EventKind::gh2DeliveryStart);
  EXPECT_EQ(s.ledger.events[0].number, 1);
}

}  // namespace
}  // namespace h2station

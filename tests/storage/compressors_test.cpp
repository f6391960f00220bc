// The refill compressors: choice, upkeep and release of the target and source pair, the hand-backs
// when no source is usable, and the flow by swept volume, capacity and room.
#include "storage/compressors.h"

#include <gtest/gtest.h>

#include <vector>

#include "day/day_loop.h"
#include "physics/property_lookups.h"
#include "station/bank_records.h"
#include "station/station.h"
#include "storage/banks.h"
#include "support/storage_test_helpers.h"

namespace h2station {
namespace {

using namespace testing;

// HP compressor: suction above 10 MPa, discharge below 95 MPa, 15 kg/h rated at 20 MPa and 20 °C.
// MP compressor: suction above 3 MPa, discharge below 50 MPa, 20 kg/h rated at 10 MPa and 20 °C.
TestStation compressorStation(ParameterChanges changes = {}) {
  // emplace leaves a key that is already in the map alone, so a test that passes its own unit
  // count keeps it and the 1 is just the default.
  changes.emplace("compressors.hp.units", 1);
  changes.emplace("compressors.mp.units", 1);
  return quietStation(changes);
}

// Banks are numbered from 1, so entry 0 of the list goes to bank 1, entry 1 to bank 2 and so on. A
// list shorter than the class leaves the remaining banks as they were.
void setPressures(Station& s, int code, const std::vector<double>& megapascal) {
  for (size_t i = 0; i < megapascal.size(); ++i)
    setBankState(s, code, static_cast<int>(i) + 1, megapascal[i] * kMPa);
}

// Both passes lower HP bank 1 to 60 MPa, which gives the compressor a target to take. The pass
// with one unit proves that this setup does start a refill, so the zeros of the other pass come
// from the missing unit and not from a station with nothing to do.
TEST(RefillCompressors, WithoutUnitsTheControlNeverRuns) {
  for (int units : {0, 1}) {
    SCOPED_TRACE(units);
    TestStation test = quietStation({{"compressors.hp.units", static_cast<double>(units)}});
    Station& s = *test;
    setBankState(s, kHighPressure, 1, 60 * kMPa);
    // Both MP banks are summed, so the check holds whichever of them serves as the source.
    const double mpBefore =
        bankClass(s, kMediumPressure).banks[1].mass + bankClass(s, kMediumPressure).banks[2].mass;
    for (int step = 0; step < 30; ++step) runStep(s);
    const double mpAfter =
        bankClass(s, kMediumPressure).banks[1].mass + bankClass(s, kMediumPressure).banks[2].mass;
    // Without a unit nothing may touch the MP banks, hence the exact comparison of the masses
    // instead of one with a tolerance.
    if (units == 0) {
      EXPECT_EQ(s.hpCompressor.targetBank, 0);
      EXPECT_EQ(s.hpCompressor.sourceBank, 0);
      EXPECT_EQ(s.hpCompressor.massFlow, 0.0);
      EXPECT_EQ(mpAfter, mpBefore);
    } else {
      // Thirty steps of 1 s at no more than 15 kg/h move at most 0.125 kg, too little to fill bank
      // 1, so it is still the target after the last step.
      EXPECT_EQ(s.hpCompressor.targetBank, 1);
      EXPECT_GT(s.hpCompressor.massFlow, 0.0);
      EXPECT_LT(mpAfter, mpBefore);
    }
  }
}

TEST(RefillCompressors, WithoutMpBanksTheHpCompressorDrawsFromLp) {
  TestStation test = compressorStation({{"banks.mp.count", 0}});
  Station& s = *test;
  setBankState(s, kHighPressure, 1, 60 * kMPa);
  beginStep(s);
  runCompressorStep(s, s.hpCompressor);
  runCompressorStep(s, s.mpCompressor);
  // All LP banks at 20 MPa: the source search from the highest pressure meets LP bank 1 first.
  ASSERT_EQ(s.hpCompressor.active, 1);
  EXPECT_EQ(s.hpCompressor.targetBank, 1);
  // The source number does not tell its class. That this is bank 1 of LP is proved by the mass it
  // loses further down.
  EXPECT_EQ(s.hpCompressor.sourceBank, 1);
  EXPECT_EQ(s.mpCompressor.active, 0);
  EXPECT_EQ(s.mpCompressor.targetBank, 0);
  const double flow = s.hpCompressor.massFlow;
  ASSERT_GT(flow, 0.0);
  // These are references, so after advanceBanks they read the new masses, while stepStart still
  // holds the state at the beginning of the step.
  const StorageBank& lp1 = bankClass(s, kLowPressure).banks[1];
  const StorageBank& hp1 = bankClass(s, kHighPressure).banks[1];
  advanceBanks(s);
  // The flow is in kg/s and the step lasts 1 s, so the same number is the mass moved in kilograms.
  EXPECT_NEAR(lp1.mass, lp1.stepStart.mass - flow, 1e-12);
  EXPECT_NEAR(hp1.mass, hp1.stepStart.mass + flow, 1e-12);
  EXPECT_EQ(bankClass(s, kLowPressure).banks[2].mass, bankClass(s, kLowPressure).banks[2].stepStart.mass);
}

// One choice from a fresh station. The pressures are listed from bank 1 upwards, and 0 as target
// or source means that no pair was taken.
struct PairCase {
  const char* name;
  ParameterChanges changes;
  std::vector<double> hp, mp;  // MPa
  int target, source;
};

// A target must be below both the fill limit, 0.1 MPa under nominal (90 - 0.1 = 89.9 MPa), and the
// maximum discharge pressure; a source must be above the minimum suction. With the discharge limit
// lowered to 60 MPa, HP banks at 60, 70 and 59.999999 MPa leave bank 3 as the one target. Ties go
// opposite ways: the highest number among targets, the lowest among sources.
TEST(RefillCompressors, ChoosesTheLowestTargetAndTheHighestSource) {
  const std::vector<PairCase> cases = {
      {"equal targets: highest number; equal sources: lowest number", {}, {50, 50, 50}, {45, 45}, 3, 1},
      {"lowest-pressure target, highest-pressure source", {}, {50, 40, 50}, {30, 40}, 2, 2},
      {"a target exactly 0.1 MPa below nominal qualifies", {}, {89.9, 90, 90}, {45, 45}, 1, 1},
      {"1 Pa above that it is full", {}, {89.900001, 90, 90}, {45, 45}, 0, 0},
      {"every bank at nominal pressure", {}, {90, 90, 90}, {45, 45}, 0, 0},
      {"the highest source 1 Pa above the minimum suction is taken", {}, {50, 50, 50}, {10, 10.000001}, 3, 2},
      {"sources at the minimum suction are not taken", {}, {50, 50, 50}, {10, 10}, 0, 0},
      {"a target at the maximum discharge pressure is not taken",
       {{"compressors.hp.max_discharge_pressure_mpa", 60}},
       {60, 70, 59.999999},
       {45, 45},
       3,
       1},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.name);
    ParameterChanges changes = c.changes;
    // The HP count is set for each case because the pressure lists name three HP banks.
    changes["banks.hp.count"] = 3;
    TestStation test = compressorStation(changes);
    Station& s = *test;
    setPressures(s, kHighPressure, c.hp);
    setPressures(s, kMediumPressure, c.mp);
    beginStep(s);
    runCompressorStep(s, s.hpCompressor);
    EXPECT_EQ(s.hpCompressor.targetBank, c.target);
    EXPECT_EQ(s.hpCompressor.sourceBank, c.source);
    // Target, source and active flag go together: a case without a usable source must also end
    // with target 0, not with a half-made pair.
    EXPECT_EQ(s.hpCompressor.active, c.target != 0 ? 1 : 0);
    if (c.target != 0) {
      const StorageBank& taken = bankClass(s, kHighPressure).banks[c.target];
      EXPECT_EQ(taken.refillAvailable, 0);
      EXPECT_EQ(taken.dispensingAvailable, 0);  // not refilled while dispensing
      // The source is withheld from dispensing as well, so vehicles and the compressor do not draw
      // on the same bank.
      EXPECT_EQ(bankClass(s, kMediumPressure).banks[c.source].dispensingAvailable, 0);
    }
  }
}

// The first step forms a pair under good conditions; the pressures are then changed and a second
// step decides whether it continues. The limits are the same as for a new choice, and each is
// tested exactly at the value and 1 Pa to the permitted side.
TEST(RefillCompressors, ARunningPairIsDroppedWhenTheTargetIsFullOrTheSourceTooLow) {
  struct Case {
    const char* name;
    double targetPressure, sourcePressure;  // Pa, set while the pair runs
    bool dropped;
  };
  const std::vector<Case> cases = {
      {"target 1 Pa short of 0.1 MPa below nominal", 89.9 * kMPa - 1, 45 * kMPa, false},
      {"target exactly 0.1 MPa below nominal", 89.9 * kMPa, 45 * kMPa, true},
      {"source 1 Pa above the minimum suction", 60 * kMPa, 10 * kMPa + 1, false},
      {"source at the minimum suction", 60 * kMPa, 10 * kMPa, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestStation test = compressorStation();
    Station& s = *test;
    setBankState(s, kHighPressure, 1, 60 * kMPa);
    beginStep(s);
    runCompressorStep(s, s.hpCompressor);
    ASSERT_EQ(s.hpCompressor.targetBank, 1);
    ASSERT_EQ(s.hpCompressor.sourceBank, 1);
    setBankState(s, kHighPressure, 1, c.targetPressure);
    setBankState(s, kMediumPressure, 1, c.sourcePressure);
    beginStep(s);
    runCompressorStep(s, s.hpCompressor);
    const StorageBank& hp1 = bankClass(s, kHighPressure).banks[1];
    const StorageBank& mp1 = bankClass(s, kMediumPressure).banks[1];
    if (c.dropped) {
      // Released: the old target is refillable again but rejoins dispensing only at the next flag
      // reset, so it is not chosen again; no other HP bank lacks gas.
      EXPECT_EQ(s.hpCompressor.active, 0);
      EXPECT_EQ(s.hpCompressor.targetBank, 0);
      EXPECT_EQ(s.hpCompressor.massFlow, 0.0);
      EXPECT_EQ(hp1.refillAvailable, 1);
      EXPECT_EQ(hp1.dispensingAvailable, 0);
      // Unlike the target, the source goes back to dispensing at once.
      EXPECT_EQ(mp1.dispensingAvailable, 1);
    } else {
      EXPECT_EQ(s.hpCompressor.active, 1);
      EXPECT_EQ(s.hpCompressor.targetBank, 1);
      // A running pair is not chosen anew. In the case with the source at 10 MPa + 1 Pa, MP bank 2
      // is still full and would win a fresh search, yet bank 1 stays the source.
      EXPECT_EQ(s.hpCompressor.sourceBank, 1);
      EXPECT_EQ(hp1.refillAvailable, 0);
      EXPECT_EQ(mp1.dispensingAvailable, 0);
    }
  }
}

// Dropping a pair normally makes the target refillable again. If a supply is feeding the same
// bank, its reservation has to survive, or a second refiller could take the bank while it is being
// fed.
TEST(RefillCompressors, AReleasedTargetThatASupplyFeedsKeepsItsReservation) {
  for (bool fedBySupply : {false, true}) {
    SCOPED_TRACE(fedBySupply);
    TestStation test = compressorStation();
    Station& s = *test;
    setBankState(s, kHighPressure, 1, 60 * kMPa);
    beginStep(s);
    runCompressorStep(s, s.hpCompressor);
    ASSERT_EQ(s.hpCompressor.targetBank, 1);
    if (fedBySupply) s.feedTarget.targetBank[kHighPressure] = 1;
    // 89.95 MPa is above the 89.9 MPa fill limit, so the pair is dropped in both passes and just
    // the reservation can differ.
    setBankState(s, kHighPressure, 1, 89.95 * kMPa);
    beginStep(s);
    runRefillControl(s, s.hpCompressor);
    EXPECT_EQ(s.hpCompressor.targetBank, 0);
    EXPECT_EQ(bankClass(s, kHighPressure).banks[1].refillAvailable, fedBySupply ? 0 : 1);
  }
}

// A target is found in both blocks but no source lies above the minimum suction. The HP compressor
// returns the bank to dispensing and leaves it marked as not refillable; the MP compressor does
// the reverse. Code that reads these flags later in the step depends on the difference.
TEST(RefillCompressors, NoUsableSourceHandsTheTargetBackDifferentlyForEachCompressor) {
  {
    SCOPED_TRACE("HP compressor: MP banks at the minimum suction; LP banks are not a fallback");
    TestStation test = compressorStation();
    Station& s = *test;
    setBankState(s, kHighPressure, 1, 60 * kMPa);
    setPressures(s, kMediumPressure, {10, 10});
    beginStep(s);
    runCompressorStep(s, s.hpCompressor);
    EXPECT_EQ(s.hpCompressor.active, 0);
    EXPECT_EQ(s.hpCompressor.targetBank, 0);
    EXPECT_EQ(s.hpCompressor.sourceBank, 0);
    EXPECT_EQ(s.hpCompressor.massFlow, 0.0);
    EXPECT_EQ(bankClass(s, kHighPressure).banks[1].dispensingAvailable, 1);
    EXPECT_EQ(bankClass(s, kHighPressure).banks[1].refillAvailable, 0);
    // Full LP banks would satisfy the suction limit, so their untouched flags show that LP is not
    // searched as long as MP banks exist.
    for (int b = 1; b <= 3; ++b) EXPECT_EQ(bankClass(s, kLowPressure).banks[b].dispensingAvailable, 1);
  }
  {
    SCOPED_TRACE("MP compressor: LP banks at the minimum suction");
    TestStation test = compressorStation();
    Station& s = *test;
    setBankState(s, kMediumPressure, 1, 30 * kMPa);
    setPressures(s, kLowPressure, {3, 3, 3});
    beginStep(s);
    runCompressorStep(s, s.mpCompressor);
    EXPECT_EQ(s.mpCompressor.active, 0);
    EXPECT_EQ(s.mpCompressor.targetBank, 0);
    EXPECT_EQ(s.mpCompressor.massFlow, 0.0);
    EXPECT_EQ(bankClass(s, kMediumPressure).banks[1].refillAvailable, 1);
    EXPECT_EQ(bankClass(s, kMediumPressure).banks[1].dispensingAvailable, 0);
  }
}

// The table calls the stop check directly with hand-set targets. It compares bank numbers alone,
// so 0 against 0 also counts as equal and an idle compressor gets a stop request too. The second
// part runs the check within a whole compressor step.
TEST(RefillCompressors, TheDayLoopStopsACompressorWhoseTargetIsTheFeedTarget) {
  struct Case {
    const char* name;
    int compressorTarget, feedTarget;
    bool stopped;
  };
  const std::vector<Case> cases = {
      {"same bank", 1, 1, true},
      {"no target and no feed target", 0, 0, true},
      {"different banks", 1, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestStation test = compressorStation();
    Station& s = *test;
    s.hpCompressor.active = c.compressorTarget != 0 ? 1 : 0;
    s.hpCompressor.targetBank = c.compressorTarget;
    s.feedTarget.targetClass = kHighPressure;
    s.feedTarget.targetBank[kHighPressure] = c.feedTarget;
    stopIfFeedTarget(s, s.hpCompressor);
    EXPECT_EQ(s.hpCompressor.stopRequested, c.stopped ? 1 : 0);
    if (c.stopped) {
      EXPECT_EQ(s.hpCompressor.active, 0);
    }
  }
  // In the loop: the stopped pair is chosen afresh, and the fed bank (not refillable) is passed over.
  TestStation test = compressorStation();
  Station& s = *test;
  setBankState(s, kHighPressure, 1, 60 * kMPa);
  setBankState(s, kHighPressure, 2, 70 * kMPa);
  beginStep(s);
  runCompressorStep(s, s.hpCompressor);
  ASSERT_EQ(s.hpCompressor.targetBank, 1);
  s.feedTarget.targetClass = kHighPressure;
  s.feedTarget.targetBank[kHighPressure] = 1;
  beginStep(s);
  runCompressorStep(s, s.hpCompressor);
  // Stop and new choice happen within one step: bank 1 is given up, bank 2 at 70 MPa is the next
  // lowest, and the compressor is active again when the step ends.
  EXPECT_EQ(s.hpCompressor.targetBank, 2);
  EXPECT_EQ(s.hpCompressor.active, 1);
}

TEST(RefillCompressors, FlowIsCappedByCapacityAndRoomAndNeverNegative) {
  const double massCapacity = 15.0 / 3600.0;
  enum class Limit { capacity, sweptVolume, room, nothing };
  struct Case {
    const char* name;
    double sourcePressure;  // MPa
    double room;            // kg the target still takes; < 0: more than a full bank
    Limit limit;
  };
  const std::vector<Case> cases = {
      {"dense source: the mass capacity", 45, 5, Limit::capacity},
      {"thin source: the swept volume", 15, 5, Limit::sweptVolume},
      {"nearly full target: the room", 45, 0.001, Limit::room},
      {"overfull target: nothing", 45, -0.5, Limit::nothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestStation test = compressorStation();
    Station& s = *test;
    setBankState(s, kHighPressure, 1, 60 * kMPa);
    setPressures(s, kMediumPressure, {c.sourcePressure, c.sourcePressure});
    setRoom(s, kHighPressure, 1, c.room);
    beginStep(s);
    runCompressorStep(s, s.hpCompressor);
    // Even the overfull target keeps its pair here; its flow is zero but the compressor counts as
    // active.
    ASSERT_EQ(s.hpCompressor.active, 1);
    const BankClass& hp = bankClass(s, kHighPressure);
    const StorageBank& source = bankClass(s, kMediumPressure).banks[s.hpCompressor.sourceBank];
    // The rated mass flow divided by the density at rating conditions is the swept volume per
    // second; times the source density it gives the mass drawn in. A source half as dense as the
    // rating gas would give 0.00208 kg/s.
    const double swept =
        source.stepStart.density * massCapacity / densityAt(tables(s), 20 * kMPa, 20.0 + 273.15);
    const double flow = s.hpCompressor.massFlow;
    switch (c.limit) {
      case Limit::capacity:
        // This checks the case itself: if the source were too thin, the capacity would not be the
        // deciding limit.
        EXPECT_GT(swept, massCapacity);
        EXPECT_DOUBLE_EQ(flow, massCapacity);
        break;
      case Limit::sweptVolume:
        EXPECT_LT(swept, massCapacity);
        EXPECT_DOUBLE_EQ(flow, swept);
        break;
      case Limit::room:
        // The room is recomputed from the masses instead of taken from the case, so that rounding
        // in setting it up does not matter.
        EXPECT_DOUBLE_EQ(flow, hp.fullMass - hp.banks[1].stepStart.mass);
        break;
      case Limit::nothing:
        EXPECT_EQ(flow, 0.0);
        break;
    }
    EXPECT_DOUBLE_EQ(s.hpCompressor.dischargeEnthalpy,
                     enthalpyAt(tables(s), hp.banks[1].stepStart.pressure, s.parameters.ambientTemperature));
    // The bank update moves exactly that flow from the source to the target.
    const double sourceBefore = source.stepStart.mass;
    const double targetBefore = hp.banks[1].stepStart.mass;
    advanceBanks(s);
    EXPECT_NEAR(source.mass, sourceBefore - flow, 1e-12);
    EXPECT_NEAR(hp.banks[1].mass, targetBefore + flow, 1e-12);
  }
}

// Each step with a pair must withdraw the swapped bank again, whether the pair goes on or ends.
// When it ends, the search for a new pair follows in the same step, and a bank that is being
// exchanged must not be picked up there.
TEST(RefillCompressors, TheContinuationCheckKeepsSwappedBanksUnavailable) {
  for (bool dropped : {false, true}) {
    SCOPED_TRACE(dropped ? "pair dropped" : "pair kept");
    TestStation test = compressorStation({{"supply", 3}, {"swap.bank_class", 2}, {"swap.bank_count", 1}});
    Station& s = *test;
    setBankState(s, kHighPressure, 1, 60 * kMPa);
    beginStep(s);
    runCompressorStep(s, s.hpCompressor);
    ASSERT_EQ(s.hpCompressor.sourceBank, 1);
    // A swap of MP bank 2 is in progress, and something has made that bank available again.
    s.trailerSwap.swapping = true;
    s.trailerSwap.startStep = 1;
    // The swap is built by hand: the first entry of the exchange set, counted from 1, names MP
    // bank 2, the one the compressor is not using.
    bankClass(s, kMediumPressure).exchangeSet[1] = 2;
    bankClass(s, kMediumPressure).banks[2].dispensingAvailable = 1;
    bankClass(s, kMediumPressure).banks[2].refillAvailable = 1;
    if (dropped) setBankState(s, kHighPressure, 1, 89.95 * kMPa);
    beginStep(s);
    runCompressorStep(s, s.hpCompressor);
    EXPECT_EQ(s.hpCompressor.active, dropped ? 0 : 1);
    EXPECT_EQ(bankClass(s, kMediumPressure).banks[2].dispensingAvailable, 0);
    EXPECT_EQ(bankClass(s, kMediumPressure).banks[2].refillAvailable, 0);
    EXPECT_NE(s.hpCompressor.sourceBank, 2);
  }
}

}  // namespace
}  // namespace h2station

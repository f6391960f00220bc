// Storage banks: the order by pressure, the full test, the storage level and the per-step mass balance.
#include "storage/banks.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "day/day_loop.h"
#include "physics/property_lookups.h"
#include "station/bank_records.h"
#include "station/station.h"
#include "support/storage_test_helpers.h"

namespace h2station {
namespace {

using namespace testing;

// The two expected lists are indexed differently: order starts at position 1 of the class's
// priorityOrder, so its element k is compared with entry k + 1, while sortedPressure includes the
// leading zero entry and is compared index for index.
struct OrderCase {
  std::vector<double> pressures;  // MPa, banks 1..n
  std::vector<int> order;
  std::vector<double> sortedPressure;  // MPa, entries 0..n
};

// For pressures 5, 5, 1, 5 the lowest is bank 3, and the three banks at 5 follow from the highest
// number down, which gives 3, 4, 2, 1.
TEST(BankOrdering, AscendingPressureWithTheHigherNumberFirstAmongEqualPressures) {
  const std::vector<OrderCase> cases = {
      {{40, 20, 20}, {3, 2, 1}, {0, 20, 20, 40}},
      {{20, 20, 20}, {3, 2, 1}, {0, 20, 20, 20}},
      {{10, 30, 20}, {1, 3, 2}, {0, 10, 20, 30}},
      {{5, 5, 1, 5}, {3, 4, 2, 1}, {0, 1, 5, 5, 5}},
      {{12, 18, 15, 3, 18}, {4, 1, 3, 5, 2}, {0, 3, 12, 15, 18, 18}},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.pressures));
    TestStation test = quietStation({{"banks.lp.count", static_cast<double>(c.pressures.size())}});
    BankClass& lp = bankClass(*test, kLowPressure);
    // A previous order plays no part: start from a different one.
    orderBanksByPressure(lp);
    // Banks are numbered from 1, so the zero-based case value i belongs to bank i + 1.
    for (size_t i = 0; i < c.pressures.size(); ++i) lp.banks[i + 1].pressure = c.pressures[i] * kMPa;
    orderBanksByPressure(lp);
    for (size_t k = 0; k < c.order.size(); ++k)
      EXPECT_EQ(lp.priorityOrder[k + 1], c.order[k]) << "position " << k + 1;
    for (size_t k = 0; k < c.sortedPressure.size(); ++k)
      EXPECT_EQ(lp.sortedPressure[k], c.sortedPressure[k] * kMPa) << "entry " << k;
  }
}

// The ordering as a selection: n passes, each taking the lowest unplaced pressure at or below 1e9 Pa,
// a later bank of equal pressure replacing an earlier one. The sort must give exactly its result.
void orderBySelection(BankClass& c) {
  // Slot 0 stays unused so that the flags can be indexed by bank number.
  std::vector<char> placed(c.count + 1, 0);
  c.sortedPressure[0] = 0.0;
  for (int k = 1; k <= c.count; ++k) {
    // The bound starts afresh in each pass and tightens to the lowest pressure seen so far.
    // Because the test below is "at or below", a later bank of equal pressure takes over. A NaN
    // fails the comparison, and a pressure above 1e9 or plus infinity exceeds the bound, so such
    // banks are not chosen in any pass.
    double bound = 1e9;
    int chosen = 0;
    c.sortedPressure[k] = 1e9;
    for (int i = 1; i <= c.count; ++i) {
      if (c.banks[i].pressure <= bound && !placed[i]) {
        bound = c.banks[i].pressure;
        chosen = i;
      }
    }
    // When no bank can be placed, the position gets 0, which is no bank's number, and its pressure
    // stays at 1e9. Pressures NaN and 2e7 give the order 2, 0 and the sorted pressures 0, 2e7,
    // 1e9. A bank at exactly 1e9 is still placed, so only the order tells it from an empty
    // position.
    c.priorityOrder[k] = chosen;
    if (chosen != 0) {
      c.sortedPressure[k] = bound;
      placed[chosen] = 1;
    }
  }
}

// Builds a bare class without a station, with just the fields the two orderings use. An empty list
// is valid and leaves only slot 0 in each array.
BankClass classOfPressures(const std::vector<double>& pressures) {
  BankClass c;
  c.count = static_cast<int>(pressures.size());
  c.banks.resize(pressures.size() + 1);
  for (size_t i = 0; i < pressures.size(); ++i) c.banks[i + 1].pressure = pressures[i];
  // The -1 fill exposes any position an ordering fails to write. The selection leaves
  // priorityOrder[0] untouched and the whole vectors are compared, so the sort must leave that
  // entry alone too.
  c.priorityOrder.assign(pressures.size() + 1, -1);
  c.sortedPressure.assign(pressures.size() + 1, -1.0);
  return c;
}

TEST(BankOrdering, GivesTheSelectionOrderForRandomPressuresWithTiesAndUnplaceableBanks) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Few distinct values, so that ties are common; signed zeros, the bound itself and beyond it.
  const std::vector<double> values = {0.0,         -0.0, 1e5, 2e7, 2e7,  4.5e7, 1e9,
                                      1.0000001e9, -3e5, nan, inf, -inf, 8e8,   5e5};
  // The fixed seed repeats the same sequence of trials on each run, so a failing case can be
  // reproduced.
  std::mt19937 random(20240611);
  for (int trial = 0; trial < 2000; ++trial) {
    // The first 1000 trials use 0 to 8 banks, the rest up to 120, so that both the empty class and
    // long lists come up.
    const int n = std::uniform_int_distribution<int>(0, trial < 1000 ? 8 : 120)(random);
    std::vector<double> pressures(n);
    for (double& p : pressures) {
      p = random() % 4 == 0 ? values[random() % values.size()]
                            : std::uniform_real_distribution<double>(0.0, 1e8)(random);
    }
    BankClass sorted = classOfPressures(pressures);
    BankClass selected = classOfPressures(pressures);
    orderBanksByPressure(sorted);
    orderBySelection(selected);
    ASSERT_EQ(sorted.priorityOrder, selected.priorityOrder) << ::testing::PrintToString(pressures);
    for (int k = 0; k <= n; ++k) {  // bit for bit, so that -0 and 0 are told apart
      ASSERT_EQ(std::bit_cast<std::uint64_t>(sorted.sortedPressure[k]),
                std::bit_cast<std::uint64_t>(selected.sortedPressure[k]))
          << "entry " << k << " of " << ::testing::PrintToString(pressures);
    }
  }
}

// With four banks the expected order is 4, 3, 2, 1, the one the tie rule gives for equal
// pressures.
TEST(BankOrdering, EveryClassStartsFromCountDownToOne) {
  TestStation test = quietStation({{"banks.hp.count", 4}});
  for (BankClass& c : test->classes) {
    orderBanksByPressure(c);
    for (int k = 1; k <= c.count; ++k) EXPECT_EQ(c.priorityOrder[k], c.count + 1 - k) << "class " << c.code;
  }
}

TEST(BankClasses, AClassWithoutBanksIsSkippedByEveryStep) {
  TestStation test =
      quietStation({{"banks.mp.count", 0}, {"compressors.hp.units", 1}, {"compressors.mp.units", 1}});
  const BankClass& mp = bankClass(*test, kMediumPressure);
  EXPECT_EQ(mp.count, 0);
  EXPECT_EQ(mp.fullMass, 0.0);
  for (int step = 0; step < 40; ++step) runStep(*test);
  EXPECT_EQ(mp.fullMass, 0.0);
  // Banks count from 1, so target 0 means that the compressor has no bank to fill.
  EXPECT_EQ(test->mpCompressor.targetBank, 0);
  EXPECT_EQ(test->mpCompressor.massFlow, 0.0);
  EXPECT_EQ(test->storage.storageLevel, 100.0);
}

// The limit itself does not count as full: exactly 100000 Pa below nominal is not full, one pascal
// higher is.
TEST(BankFullTest, FullOnlyAboveNominalLessOneTenthMegapascal) {
  struct Case {
    double offset;  // Pa from nominal
    bool full;
  };
  const std::vector<Case> cases = {{-100000.0, false}, {-99999.0, true}, {-100001.0, false}, {0.0, true}};
  TestStation test = quietStation({});
  for (BankClass& c : test->classes) {
    for (const Case& k : cases) {
      c.banks[1].pressure = c.nominalPressure + k.offset;
      EXPECT_EQ(isFull(c, 1), k.full) << "class " << c.code << ", offset " << k.offset << " Pa";
    }
  }
}

// The level is compared for exact equality, so even a rounding residue left in the stored mass by
// an idle step would fail here.
TEST(StorageLevel, IsExactlyOneHundredUntilGasMoves) {
  TestStation test = quietStation({});
  EXPECT_EQ(test->storage.storageLevel, 100.0);
  takeStepStartSnapshot(*test);
  EXPECT_EQ(test->storage.storageLevel, 100.0);
  EXPECT_EQ(test->storage.storedMass, test->storage.initialStoredMass);
  // A day with no vehicle, supply or compressor moves nothing.
  for (int step = 0; step < 60; ++step) runStep(*test);
  EXPECT_EQ(test->storage.storageLevel, 100.0);
}

// One step's entries posted by hand, as the operations would have posted them.
struct EntryCase {
  const char* name;
  std::vector<LedgerEntry> entries;
  // Negative when the bank loses gas: 0.004 kg in and 0.02 kg out make -0.016.
  double gained;  // kg HP bank 1 gains this step
};

TEST(BankUpdate, SumsEveryEntryFromAndToEachBank) {
  const Place hp1 = bankPlace(kHighPressure, 1);
  const Place mp1 = bankPlace(kMediumPressure, 1);
  const Place vehicle = vehiclePlace(1);
  const Place pipeline{PlaceKind::pipeline};
  // The two enthalpies differ so that an entry weighted with the wrong one changes the energy sum.
  const double h1 = 4.0e6, h2 = 3.5e6;  // J/kg of the arriving gas
  const std::vector<EntryCase> cases = {
      {"nothing", {}, 0.0},
      {"one inflow", {{Mover::pipeline, pipeline, hp1, 0.005, h1}}, 0.005},
      {"one outflow", {{Mover::dispenser, hp1, vehicle, 0.02, h2}}, -0.02},
      {"an inflow and an outflow",
       {{Mover::hpCompressor, mp1, hp1, 0.004, h1}, {Mover::dispenser, hp1, vehicle, 0.02, h2}},
       -0.016},
      {"two inflows",
       {{Mover::hpCompressor, mp1, hp1, 0.004, h1}, {Mover::pipeline, pipeline, hp1, 0.007, h2}},
       0.011},
      {"two outflows",
       {{Mover::dispenser, hp1, vehicle, 0.02, h2}, {Mover::mpCompressor, hp1, mp1, 0.003, h1}},
       -0.023},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestStation test = quietStation({});
    Station& s = *test;
    // The pressure is set before the step begins because the checks below measure every change
    // from the step-start state.
    setBankState(s, kHighPressure, 1, 60 * kMPa);
    beginStep(s);
    double inEnergy = 0.0, outMass = 0.0, mpChange = 0.0;
    for (const LedgerEntry& entry : c.entries) {
      postEntry(s.ledger, entry);
      // Only arriving gas is weighted with the entry's enthalpy. In the case with both directions
      // this adds 0.004 * 4.0e6 = 16000 J, while the 0.02 kg leaving counts as mass alone and its
      // posted enthalpy must have no effect.
      if (entry.to == hp1) inEnergy += entry.mass * entry.enthalpy;
      if (entry.from == hp1) outMass += entry.mass;
      if (entry.to == mp1) mpChange += entry.mass;
      if (entry.from == mp1) mpChange -= entry.mass;
    }
    // These are references, so after advanceBanks they show the new mass beside the step-start
    // values.
    const StorageBank& bank = bankClass(s, kHighPressure).banks[1];
    const StorageBank& mp = bankClass(s, kMediumPressure).banks[1];
    advanceBanks(s);
    EXPECT_NEAR(bank.mass, bank.stepStart.mass + c.gained, 1e-12);
    EXPECT_NEAR(mp.mass, mp.stepStart.mass + mpChange, 1e-12);
    // Gas arrives with the entry's enthalpy and leaves with the bank's own.
    const TankThermalInput& input = s.bankBatch.inputs[bankTank(bankClass(s, kHighPressure), 1)];
    // The equality is exact, so the order of arithmetic matters: outflows are summed as mass first
    // and multiplied once by the bank's step-start enthalpy, not multiplied entry by entry.
    EXPECT_EQ(input.flowEnergy, inEnergy - outMass * bank.stepStart.enthalpy);
    // Banks without entries must keep their mass to the last bit, hence no tolerance.
    for (int b = 2; b <= bankClass(s, kHighPressure).count; ++b)
      EXPECT_EQ(bankClass(s, kHighPressure).banks[b].mass,
                bankClass(s, kHighPressure).banks[b].stepStart.mass);
  }
}

TEST(BankUpdate, WithoutMpBanksTheHpCompressorPostsItsDrawFromAnLpBank) {
  TestStation test = quietStation({{"banks.mp.count", 0},
                                   {"compressors.hp.units", 1},
                                   {"compressors.hp.min_suction_pressure_mpa", 5},
                                   {"compressors.hp.max_discharge_pressure_mpa", 95},
                                   {"compressors.hp.unit_capacity_kg_per_h", 36},
                                   {"compressors.hp.rated_suction_pressure_mpa", 20},
                                   {"compressors.hp.rated_suction_temperature_c", 20}});
  Station& s = *test;
  setBankState(s, kHighPressure, 1, 60 * kMPa);
  beginStep(s);
  runRefillCompressor(s, s.hpCompressor);
  // This must stop the test on failure, since the next line reads the first entry.
  ASSERT_EQ(s.ledger.entries.size(), 1u);
  const LedgerEntry& entry = s.ledger.entries[0];
  EXPECT_EQ(entry.from, bankPlace(kLowPressure, s.hpCompressor.sourceBank));
  EXPECT_EQ(entry.to, bankPlace(kHighPressure, 1));
  EXPECT_EQ(entry.mass, s.hpCompressor.massFlow * s.state.timeStep);
  // Without this check a compressor that moved nothing would pass the line above as 0 = 0.
  EXPECT_GT(entry.mass, 0.0);
  const StorageBank& source = bankClass(s, kLowPressure).banks[s.hpCompressor.sourceBank];
  advanceBanks(s);
  EXPECT_NEAR(source.mass, source.stepStart.mass - entry.mass, 1e-12);
}

}  // namespace
}  // namespace h2station

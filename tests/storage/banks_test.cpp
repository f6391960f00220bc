// Storage banks: the order by pressure, the full test, the storage level and the per-step mass balance.
#include "storage/banks.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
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

struct OrderCase {
  std::vector<double> pressures;  // MPa, banks 1..n
  std::vector<int> order;
  std::vector<double> sortedPressure;  // MPa, entries 0..n
};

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
  std::vector<char> placed(c.count + 1, 0);
  c.sortedPressure[0] = 0.0;
  for (int k = 1; k <= c.count; ++k) {
    double bound = 1e9;
    int chosen = 0;
    c.sortedPressure[k] = 1e9;
    for (int i = 1; i <= c.count; ++i) {
      if (c.banks[i].pressure <= bound && !placed[i]) {
        bound = c.banks[i].pressure;
        chosen = i;
      }
    }
    c.priorityOrder[k] = chosen;
    if (chosen != 0) {
      c.sortedPressure[k] = bound;
      placed[chosen] = 1;
    }
  }
}

BankClass classOfPressures(const std::vector<double>& pressures) {
  BankClass c;
  c.count = static_cast<int>(pressures.size());
  c.banks.resize(pressures.size() + 1);
  for (size_t i = 0; i < pressures.size(); ++i) c.banks[i + 1].pressure = pressures[i];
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
  std::mt19937 random(20240611);
  for (int trial = 0; trial < 2000; ++trial) {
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
  EXPECT_EQ(test->mpCompressor.targetBank, 0);
  EXPECT_EQ(test->mpCompressor.massFlow, 0.0);
  EXPECT_EQ(test->storage.storageLevel, 100.0);
}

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

// One step's bank update with the flows set by hand, as the controls would have left them.
struct FlowCase {
  const char* name;
  ParameterChanges changes;
  std::function<void(Station&)> setInflow;  // into HP bank 1
  double inflow;                            // kg this step
};

TEST(BankUpdate, TheDispensingBankAlsoTakesTheCompressorOrFeedFlow) {
  const double dispenserFlow = 0.01;  // kg/s of one dispenser; two dispensers draw twice that
  const auto feedHp1 = [](Station& s) {
    s.feedTarget.targetClass = kHighPressure;
    s.feedTarget.targetBank[kHighPressure] = 1;
  };
  const std::vector<FlowCase> cases = {
      {"HP compressor",
       {},
       [](Station& s) {
         s.hpCompressor.targetBank = 1;
         s.hpCompressor.massFlow = 0.004;
         s.hpCompressor.dischargeEnthalpy = enthalpyAt(tables(s), 60 * kMPa, s.parameters.ambientTemperature);
       },
       0.004},
      {"GH2 delivery",
       {{"supply", 1}},
       [&](Station& s) {
         feedHp1(s);
         s.gh2Delivery.count = 1;
         s.gh2Delivery.flow = 0.003;
       },
       0.003},
      {"on-site production",
       {{"supply", 5}},
       [&](Station& s) {
         feedHp1(s);
         s.production.flow = 0.002;
       },
       0.002},
      {"pipeline",
       {{"supply", 4}},
       [&](Station& s) {
         feedHp1(s);
         s.pipeline.flow = 0.005;
       },
       0.005},
      {"LH2 pump",
       {{"supply", 2}, {"lh2.tank_count", 1}},
       [&](Station& s) {
         feedHp1(s);
         s.lh2Pump.flow = 0.006;
       },
       0.006},
  };
  for (const FlowCase& c : cases) {
    SCOPED_TRACE(c.name);
    ParameterChanges changes = c.changes;
    changes["banks.refill_while_dispensing"] = 1;
    changes["dispensers.count"] = 2;
    TestStation test = quietStation(changes);
    Station& s = *test;
    setBankState(s, kHighPressure, 1, 60 * kMPa);
    beginStep(s);
    s.dispenser.activeBankClass = kHighPressure;
    s.dispenser.activeBank = 1;
    s.dispenser.dispenserFlow = dispenserFlow;
    c.setInflow(s);
    const double before = bankClass(s, kHighPressure).banks[1].stepStart.mass;
    advanceBanks(s);
    EXPECT_NEAR(bankClass(s, kHighPressure).banks[1].mass, before + c.inflow - 2 * dispenserFlow, 1e-12);
    EXPECT_EQ(s.dispenser.activeBankPressure, bankClass(s, kHighPressure).banks[1].pressure);
  }
}

TEST(BankUpdate, WithoutMpBanksTheHpCompressorDrawsFromLpOnlyWhenPresent) {
  struct Case {
    int units;
    double drawn;  // kg taken from LP bank 1
  };
  for (const Case& c : std::vector<Case>{{0, 0.0}, {1, 0.01}}) {
    SCOPED_TRACE(c.units);
    TestStation test = quietStation({{"banks.mp.count", 0}});
    Station& s = *test;
    beginStep(s);
    // A leftover pair: only a present compressor moves gas.
    s.hpCompressor.units = c.units;
    s.hpCompressor.sourceBank = 1;
    s.hpCompressor.massFlow = 0.01;
    const double before = bankClass(s, kLowPressure).banks[1].stepStart.mass;
    advanceBanks(s);
    EXPECT_NEAR(bankClass(s, kLowPressure).banks[1].mass, before - c.drawn, 1e-12);
    EXPECT_EQ(bankClass(s, kLowPressure).banks[2].mass, bankClass(s, kLowPressure).banks[2].stepStart.mass);
  }
}

// Rows of a flow table that apply together: the later row replaces the earlier one.
struct RowCase {
  const char* name;
  ParameterChanges changes;
  int code;  // class of bank 1, whose flows are set
  std::function<void(Station&)> setFlows;
  double change;  // kg bank 1 gains this step
};

TEST(BankUpdate, OfSeveralApplyingRowsTheLaterOneIsUsed) {
  const auto dispenseFrom = [](Station& s, int code) {
    s.dispenser.activeBankClass = code;
    s.dispenser.activeBank = 1;
    s.dispenser.dispenserFlow = 0.01;
  };
  const std::vector<RowCase> cases = {
      {"dispensing, then MP compressor suction",
       {{"compressors.mp.units", 1}},
       kLowPressure,
       [&](Station& s) {
         dispenseFrom(s, kLowPressure);
         s.mpCompressor.sourceBank = 1;
         s.mpCompressor.massFlow = 0.004;
       },
       -0.004},
      {"dispensing, then HP compressor suction",
       {{"compressors.hp.units", 1}},
       kMediumPressure,
       [&](Station& s) {
         dispenseFrom(s, kMediumPressure);
         s.hpCompressor.sourceBank = 1;
         s.hpCompressor.massFlow = 0.003;
       },
       -0.003},
      {"HP compressor discharge, then the pipeline",
       {{"compressors.hp.units", 1}, {"supply", 4}},
       kHighPressure,
       [&](Station& s) {
         s.hpCompressor.targetBank = 1;
         s.hpCompressor.massFlow = 0.004;
         s.hpCompressor.dischargeEnthalpy = s.pipeline.inletEnthalpy;
         s.feedTarget.targetClass = kHighPressure;
         s.feedTarget.targetBank[kHighPressure] = 1;
         s.pipeline.flow = 0.007;
       },
       0.007},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestStation test = quietStation(c.changes);
    Station& s = *test;
    setBankState(s, c.code, 1, 0.5 * bankClass(s, c.code).nominalPressure);
    beginStep(s);
    c.setFlows(s);
    const StorageBank& bank = bankClass(s, c.code).banks[1];
    advanceBanks(s);
    EXPECT_NEAR(bank.mass, bank.stepStart.mass + c.change, 1e-12);
  }
}

}  // namespace
}  // namespace h2station

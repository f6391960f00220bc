// The pressure-following dispenser: the ramp is the target, the hose follows the dispensing bank, a
// bank serves while it stands the switch margin above the vehicle, and a fill ends when no bank does
// (cascade-exhausted) or when it stays behind the ramp's band for the hold time (behind-ramp). The
// open-loop ramp of the positional form is held byte for byte by the whole-day tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "day/arrival_queue.h"
#include "day/day_form.h"
#include "day/day_loop.h"
#include "dispensing/dispensing.h"
#include "physics/property_lookups.h"
#include "station/bank_records.h"
#include "station/station.h"
#include "storage/banks.h"
#include "support/test_station.h"

namespace h2station {
namespace {

constexpr double kMegapascal = 1e6;

// The banks-only example (LP 3 × 20 MPa, MP 2 × 45, HP 2 × 90; margin 1.5 MPa; 20 MPa/min) with its
// LP banks at `lp` MPa and a vehicle connected at 10 MPa, in the first step before the bank choice.
testing::TestStation connectedAt10Mpa(double control, double lp) {
  testing::TestStation test = testing::makeStation(
      testing::bankOnlyParametersWith({{"dispensers.control", control}, {"banks.lp.pressure_mpa", lp}}));
  Station& station = *test;
  advanceClock(station);
  const double mass = densityAt(tables(station), 10 * kMegapascal, station.parameters.ambientTemperature) *
                      station.vehicles[0].volume;
  connectVehicle(station, 0, mass, 1, station.parameters.targetSoc);
  return test;
}

void selectInStepOrder(Station& station) {
  for (BankClass& c : station.classes) orderBanksByPressure(c);
  takeStepStartSnapshot(station);
  selectDispensingBank(station, 0);
}

// A hose that has run ahead of the vehicle: open loop, the LP bank at 12 MPa no longer stands the margin
// above the 11 MPa hose and the cascade moves to MP; pressure-following, it still stands 2 MPa above the
// 10 MPa vehicle and serves on.
TEST(PressureFollowing, ABankQualifiesByItsLeadOverTheVehicleNotOverTheHose) {
  for (const double control : {0.0, 1.0}) {
    SCOPED_TRACE(control);
    testing::TestStation test = connectedAt10Mpa(control, 12);
    Station& station = *test;
    selectInStepOrder(station);
    DispenserState& d = station.dispensers[0];
    ASSERT_EQ(d.activeBankClass, kLowPressure);
    noteDispensingBankPressure(station, 0);
    advanceClock(station);
    d.hosePressure = 11 * kMegapascal;
    selectInStepOrder(station);
    EXPECT_EQ(d.activeBankClass, control == 1.0 ? kLowPressure : kMediumPressure);
  }
}

// The hose goes to the ramp's target while the bank stands above it, then holds at the bank's pressure;
// the ramp's target runs on, and the time below its band is counted.
TEST(PressureFollowing, TheHoseGoesToTheRampOrTheBankWhicheverIsLower) {
  testing::TestStation test = connectedAt10Mpa(1.0, 16);
  Station& station = *test;
  DispenserState& d = station.dispensers[0];
  const StationParameters& p = station.parameters;
  const double ramp = p.pressureRampRate * station.state.timeStep;
  bool heldByTheBank = false;
  for (int step = 1; step <= 60; ++step) {
    SCOPED_TRACE(step);
    if (step > 1) advanceClock(station);
    selectInStepOrder(station);
    if (d.activeBankClass != kLowPressure) break;
    const double bank = bankClass(station, kLowPressure).banks[d.activeBank].pressure;
    advanceHoseAndFlow(station, 0);
    EXPECT_NEAR(d.rampTarget, station.vehicles[0].initialPressure + step * ramp, 1e-3);
    EXPECT_DOUBLE_EQ(d.hosePressure, std::min(d.rampTarget, bank));
    EXPECT_GT(d.dispenserFlow, 0.0);
    heldByTheBank = heldByTheBank || d.hosePressure < d.rampTarget;
    EXPECT_EQ(d.behindRampTime > 0.0,
              d.rampTarget - d.hosePressure > p.rampTolerance || d.behindRampTime > 0.0);
    advanceBanks(station);
    advanceVehicle(station, 0);
    noteDispensingBankPressure(station, 0);
  }
  EXPECT_TRUE(heldByTheBank);
}

// With no bank the margin above the vehicle the fill ends at once, before the step's flow; open loop it
// waits without flow.
TEST(PressureFollowing, AFillEndsCascadeExhaustedWhenNoBankStandsTheMarginAboveTheVehicle) {
  for (const double control : {0.0, 1.0}) {
    SCOPED_TRACE(control);
    testing::TestStation test = testing::makeStation(testing::bankOnlyParametersWith(
        {{"dispensers.control", control}, {"banks.mp.dispensing", 0}, {"banks.hp.dispensing", 0}}));
    Station& station = *test;
    for (int i = 1; i <= 3; ++i) bankClass(station, kLowPressure).banks[i].pressure = 11 * kMegapascal;
    advanceClock(station);
    const double mass = densityAt(tables(station), 10 * kMegapascal, station.parameters.ambientTemperature) *
                        station.vehicles[0].volume;
    connectVehicle(station, 0, mass, 1, station.parameters.targetSoc);
    selectInStepOrder(station);
    const DispenserState& d = station.dispensers[0];
    EXPECT_EQ(d.fillState, control == 1.0 ? FillState::ending : FillState::filling);
    EXPECT_EQ(d.fillEndReason, control == 1.0 ? FillEndReason::cascadeExhausted : FillEndReason::none);
    EXPECT_TRUE(endsBeforeTheStepsFlow(FillEndReason::cascadeExhausted));
  }
}

// Whole days with the pressure-following dispenser, watched step by step: the hose never passes the
// ramp's target; no fill goes without flow for longer than the hold time while a bank stands the margin
// above its vehicle; each case ends its fills for the reasons it is there to show; and without HP banks
// no fill lasts longer than its nominal ramp time and the hold time.
struct WatchedCase {
  const char* name;
  const char* example;
  testing::ParameterChanges changes;
  std::set<FillEndReason> reasons;  // each ends at least one fill
  bool withinNominalTime;
};

bool bankStandsAbove(const Station& station, double pressure) {
  for (const BankClass& c : station.classes) {
    if (c.dispensingEnabled == 0) continue;
    for (int k = 1; k <= c.count; ++k)
      if (c.banks[k].pressure > pressure && c.banks[k].pressure > c.minimumPressure) return true;
  }
  return false;
}

TEST(PressureFollowing, NoFillSitsWithoutFlowPastTheHoldTimeWhileABankStandsAboveItsVehicle) {
  const testing::ParameterChanges following = {
      {"dispensers.control", 1}, {"vehicle.preset", 1}, {"demand.full_vehicles", 0}};
  const WatchedCase cases[] = {
      {"gh2-delivery at 20 MPa/min", "gh2-delivery", {}, {FillEndReason::targetSoc}, false},
      {"gh2-delivery at 40 MPa/min",
       "gh2-delivery",
       {{"fill.ramp_rate_mpa_per_min", 40}},
       {FillEndReason::targetSoc, FillEndReason::cascadeExhausted},
       false},
      {"gh2-delivery without HP banks, 300 kg",
       "gh2-delivery",
       {{"banks.hp.count", 0}, {"demand.daily_kg", 300}},
       {FillEndReason::cascadeExhausted},
       true},
      {"bank-only without HP dispensing",
       "bank-only",
       {{"banks.hp.dispensing", 0}},
       {FillEndReason::behindRamp},
       false},
      {"trailer-groups", "trailer-groups", {}, {FillEndReason::targetSoc}, false},
      {"booster-compressor", "booster-compressor", {}, {FillEndReason::targetSoc}, false},
  };
  for (const WatchedCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ParameterChanges changes = following;
    changes.insert(c.changes.begin(), c.changes.end());
    StationParameters parameters;
    applyParameterValues(testing::exampleValues(c.example, changes), parameters);
    const DayForm form = dayFormOf(chooseDayForm(parameters)).value_or(DayForm{});
    testing::TestStation test = testing::makeStation(parameters, form);
    Station& station = *test;
    const double hold = parameters.behindRampHold;
    std::vector<double> withoutFlow(station.dispensers.size(), 0.0), elapsed = withoutFlow,
                                                                     longest = withoutFlow;
    std::set<FillEndReason> reasons;
    std::vector<int> fillOf(station.dispensers.size(), 0);
    while (station.state.running) {
      runStep(station, {});
      for (std::size_t d = 0; d < station.dispensers.size(); ++d) {
        const DispenserState& ds = station.dispensers[d];
        const VehicleTank& v = station.vehicles[d];
        if (ds.fill != fillOf[d] && fillOf[d] != 0) reasons.insert(FillEndReason::none);  // unseen end
        if (ds.fillState != FillState::filling && fillOf[d] != 0) {
          reasons.insert(ds.fillEndReason);
          fillOf[d] = 0;
        }
        if (ds.newVehicle) {
          elapsed[d] = 0.0;
          longest[d] = nominalRampTime(station, static_cast<int>(d)) + hold;
        }
        if (ds.fillState == FillState::filling) fillOf[d] = ds.fill;
        if (ds.fillState != FillState::filling || ds.boosterPhase == BoosterPhase::direct) {
          withoutFlow[d] = 0.0;
          continue;
        }
        elapsed[d] += station.state.timeStep;
        EXPECT_LE(ds.hosePressure, ds.rampTarget) << "at " << station.state.clock << " s";
        const bool waiting =
            ds.dispenserFlow <= 0.0 && bankStandsAbove(station, v.pressure + parameters.bankSwitchMargin);
        withoutFlow[d] = waiting ? withoutFlow[d] + station.state.timeStep : 0.0;
        ASSERT_LE(withoutFlow[d], hold) << "fill " << ds.fill << " at " << station.state.clock << " s";
        if (c.withinNominalTime) {
          ASSERT_LE(elapsed[d], longest[d]) << "fill " << ds.fill;
        }
      }
    }
    for (const FillEndReason reason : c.reasons)
      EXPECT_TRUE(reasons.count(reason) == 1) << "no fill ended " << static_cast<int>(reason);
    EXPECT_EQ(reasons.count(FillEndReason::stalled), 0u);
  }
}

}  // namespace
}  // namespace h2station

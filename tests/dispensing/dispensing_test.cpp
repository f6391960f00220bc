// Dispensing on the banks-only example station (HP 2 × 90 MPa, MP 2 × 45 MPa, LP 3 × 20 MPa; class
// minimums 30, 15 and 5 MPa; switching margin 1.5 MPa; ramp 20 MPa/min; 5 kg tank; precooling −40 °C).
// The operations are called in the order of the day's step.
#include "dispensing/dispensing.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "day/day_loop.h"
#include "day/vehicle_schedule.h"
#include "physics/heat_transfer.h"
#include "physics/property_lookups.h"
#include "physics/tank_thermal.h"
#include "physics/valve.h"
#include "station/bank_records.h"
#include "station/day_state.h"
#include "station/dispenser_records.h"
#include "station/station.h"
#include "storage/banks.h"
#include "support/test_station.h"

namespace h2station {
namespace {

// Station state holds pressures in pascals, while the cases below list them in megapascals, so
// test values pass through this factor on the way in.
constexpr double kMegapascal = 1e6;

testing::TestStation bankOnlyStation(const testing::ParameterChanges& changes = {}) {
  return testing::makeStation(testing::bankOnlyParametersWith(changes));
}

// Banks are numbered from 1, so the value at index 0 goes to bank 1. The loop ends at the shorter
// of the class's bank count and the list. Just the pressure is written; a bank's mass stays as it
// was, so this suits tests of the choice of bank rather than mass balances.
void setBankPressures(Station& station, int code, const std::vector<double>& megapascals) {
  BankClass& c = bankClass(station, code);
  for (int i = 1; i <= c.count && i <= static_cast<int>(megapascals.size()); ++i)
    c.banks[i].pressure = megapascals[i - 1] * kMegapascal;
}

// The mass of a vehicle that arrives at `megapascals` and ambient temperature.
double arrivalMass(const Station& station, double megapascals) {
  // Density at the arrival state times the tank volume. connectVehicle goes the other way, from
  // mass to density to pressure, so a vehicle made with 2.0 arrives at about 2 MPa.
  return densityAt(tables(station), megapascals * kMegapascal, station.parameters.ambientTemperature) *
         station.vehicles[0].volume;
}

void startStep(Station& station) {
  advanceClock(station);
}

// Ordering of every class, the step-start copy and the bank choice.
void selectInStepOrder(Station& station) {
  // The choice comes last because it works on the order and the step-start copy of the banks.
  // Changing a bank pressure after this point would not be seen in the same way, so the tests set
  // pressures before calling this helper.
  for (BankClass& c : station.classes) orderBanksByPressure(c);
  takeStepStartSnapshot(station);
  selectDispensingBank(station, 0);
}

TEST(ValveFlow, FollowsTheValveEquation) {
  // 2930 × 0.05 × sqrt((30 + 10) × (30 − 10) / (0.06896265560165975 × 233.15)) m³/h × 0.0831 / 3600.
  EXPECT_NEAR(valveFlow(5.0, 30e6, 10e6, 233.15), 0.023853737892646103, 1e-15);
  // Equal pressures, a reversed difference and an empty source must all give exactly zero. For 10
  // MPa to 20 MPa the product under the root is (10 + 20) × (10 − 20), which is negative, so the
  // equation alone would yield no number.
  struct Case {
    double upstream, downstream;
  };
  for (const Case c : {Case{10e6, 10e6}, Case{10e6, 20e6}, Case{0.0, 0.0}})
    EXPECT_EQ(valveFlow(5.0, c.upstream, c.downstream, 233.15), 0.0) << c.upstream << " to " << c.downstream;
  // One pascal of difference already gives a flow, so there is no dead band above equal pressures.
  EXPECT_GT(valveFlow(5.0, 10e6 + 1.0, 10e6, 233.15), 0.0);
  // At equal pressures a 10 kg tank is filled twice as fast as a 5 kg tank.
  for (const double downstream : {2e6, 35e6, 69e6})
    EXPECT_NEAR(valveFlow(10.0, 70e6, downstream, 233.15), 2.0 * valveFlow(5.0, 70e6, downstream, 233.15),
                1e-15);
}

TEST(ConnectVehicle, StartsTheFillAtAmbientTemperatureWithTheHoseAtTheVehiclePressure) {
  testing::TestStation test = bankOnlyStation();
  Station& station = *test;
  DispenserState& d = station.dispensers[0];
  VehicleTank& v = station.vehicles[0];
  const double ambient = station.parameters.ambientTemperature;
  // The dispenser, the supplies and the wall are first left as an earlier fill might leave them.
  // Without these values the zero and ambient checks below could pass on a state that the
  // connection never touched.
  d.cascadeExhausted = true;
  d.fillElapsed = 55.0;
  d.activeBankPressure = 50e6;
  station.production.active = true;
  station.pipeline.active = true;
  station.hpCompressor.active = true;
  v.wallTemperature.fill(250.0);
  const double mass = 1.2;

  connectVehicle(station, 0, mass, 1, station.parameters.targetSoc);

  const PropertyTables& t = tables(station);
  const double density = mass / v.volume;
  // The expected pressure follows from density and ambient temperature, the two quantities known
  // at arrival. Internal energy is then looked up from that pressure, so the order of the lookups
  // matters.
  const double p0 = pressureAt(t, density, ambient);
  EXPECT_EQ(station.dispensers[0].fillState, FillState::filling);
  EXPECT_EQ(d.newVehicle, 1);
  EXPECT_EQ(d.cascadeExhausted, 0);
  EXPECT_EQ(d.fillElapsed, 0.0);
  // The 50 MPa of the former fill must not survive, because the next choice of a bank compares the
  // hose with this value. The connection puts 0.1 MPa in its place.
  EXPECT_EQ(d.activeBankPressure, 100000.0);
  EXPECT_EQ(v.mass, mass);
  EXPECT_EQ(v.initialMass, mass);
  EXPECT_DOUBLE_EQ(v.density, density);
  EXPECT_DOUBLE_EQ(v.stateOfCharge, density / v.fullDensity * 100.0);
  EXPECT_EQ(v.temperature, ambient);
  EXPECT_DOUBLE_EQ(v.pressure, p0);
  // Exact equality, here and for the hose, because both are copies of the vehicle pressure. The
  // looked-up values above and below are compared with a few units of rounding allowed.
  EXPECT_EQ(v.initialPressure, v.pressure);
  EXPECT_DOUBLE_EQ(v.internalEnergy, internalEnergyAt(t, p0, ambient));
  EXPECT_EQ(d.hosePressure, v.pressure);
  for (const double node : v.wallTemperature) EXPECT_EQ(node, ambient);
  // Connecting a vehicle also clears the running flags of production, pipeline and compressor,
  // which were set before the call.
  EXPECT_EQ(station.production.active, 0);
  EXPECT_EQ(station.pipeline.active, 0);
  EXPECT_EQ(station.hpCompressor.active, 0);
}

struct SelectionCase {
  const char* name;
  std::vector<double> lp, mp, hp;  // MPa
  // Indexed by class code less one: the codes run from HP at 1 through MP at 2 to LP at 3.
  std::array<int, 3> enabled;      // HP, MP, LP dispensing
  double hose;                     // MPa at the choice; 0 keeps the vehicle's pressure
  // Both are 0 when no bank is expected; bank numbers start at 1, so 0 cannot be confused with a
  // bank.
  int activeClass, activeBank;
};

TEST(SelectDispensingBank, ChoosesTheLowestQualifyingBankOfTheLowestEnabledClass) {
  // The vehicle arrives at 2 MPa, so with the 1.5 MPa margin a bank must be above 3.5 MPa and also
  // above its class minimum. In the first case all LP banks pass and 8 MPa is the lowest, hence
  // bank 2. With the hose at 8.5 MPa the threshold is exactly 10 MPa, so the bank at 10 fails and
  // the one at 12 is taken. With the hose at 89 MPa even the 90 MPa bank is short of 90.5.
  const std::vector<SelectionCase> cases = {
      {"lowest-pressure LP bank above hose + margin", {12, 8, 15}, {40, 45}, {85, 90}, {1, 1, 1}, 0, 3, 2},
      {"of equal pressures the higher bank number", {10, 14, 10}, {40, 45}, {85, 90}, {1, 1, 1}, 0, 3, 3},
      {"a bank at exactly hose + margin is passed", {10, 12, 14}, {40, 45}, {85, 90}, {1, 1, 1}, 8.5, 3, 2},
      {"banks at or below the LP minimum: passed over", {5, 4.5, 6}, {40, 45}, {85, 90}, {1, 1, 1}, 0, 3, 3},
      {"LP banks below hose + margin: lowest MP bank", {3, 3.2, 3.4}, {40, 20}, {85, 90}, {1, 1, 1}, 0, 2, 2},
      {"LP dispensing disabled: lowest MP bank", {12, 8, 15}, {40, 30}, {85, 90}, {1, 1, 0}, 0, 2, 2},
      {"LP and MP disabled: lowest HP bank", {12, 8, 15}, {40, 30}, {85, 80}, {1, 0, 0}, 0, 1, 2},
      {"MP banks below the MP minimum: HP bank", {3, 3, 3}, {14, 14.5}, {85, 90}, {1, 1, 1}, 0, 1, 1},
      {"hose above every bank: none", {12, 8, 15}, {40, 45}, {85, 90}, {1, 1, 1}, 89, 0, 0},
      {"every class disabled: none", {12, 8, 15}, {40, 45}, {85, 90}, {0, 0, 0}, 0, 0, 0},
  };
  for (const SelectionCase& c : cases) {
    testing::TestStation test = bankOnlyStation();
    Station& station = *test;
    DispenserState& d = station.dispensers[0];
    setBankPressures(station, kLowPressure, c.lp);
    setBankPressures(station, kMediumPressure, c.mp);
    setBankPressures(station, kHighPressure, c.hp);
    for (int code = kHighPressure; code <= kLowPressure; ++code)
      bankClass(station, code).dispensingEnabled = c.enabled[code - 1];
    startStep(station);
    connectVehicle(station, 0, arrivalMass(station, 2.0), 1, station.parameters.targetSoc);
    // This has to follow the connection, which sets the hose to the vehicle pressure and would
    // overwrite the case's value.
    if (c.hose > 0.0) d.hosePressure = c.hose * kMegapascal;

    selectInStepOrder(station);

    EXPECT_EQ(d.activeBankClass, c.activeClass) << c.name;
    EXPECT_EQ(d.activeBank, c.activeBank) << c.name;
    const bool found = c.activeClass != 0;
    // A search without result raises both flags at once. They part later: noBankAvailable is
    // cleared when a bank is found again, while cascadeExhausted stays up for the vehicle.
    EXPECT_EQ(d.noBankAvailable, found ? 0 : 1) << c.name;
    EXPECT_EQ(d.cascadeExhausted, found ? 0 : 1) << c.name;
    // Class 0 stands for no bank and has no minimum to compare with, so the check is made just
    // when a bank was found.
    if (found) {
      EXPECT_EQ(d.activeClassMinimum, bankClass(station, c.activeClass).minimumPressure) << c.name;
    }
    // Only the dispensing bank is taken; every other bank stays available.
    for (const BankClass& bc : station.classes)
      for (int i = 1; i <= bc.count; ++i)
        EXPECT_EQ(bc.banks[i].dispensingAvailable, bc.code == c.activeClass && i == c.activeBank ? 0 : 1)
            << c.name << ", class " << bc.code << " bank " << i;
  }
}

TEST(SelectDispensingBank, KeepsTheBankWhileItIsUsableAndReleasesItBetweenFills) {
  testing::TestStation test = bankOnlyStation();
  Station& station = *test;
  DispenserState& d = station.dispensers[0];
  setBankPressures(station, kLowPressure, {12, 8, 15});
  startStep(station);
  connectVehicle(station, 0, arrivalMass(station, 2.0), 1, station.parameters.targetSoc);
  selectInStepOrder(station);
  ASSERT_EQ(d.activeBankClass, kLowPressure);
  ASSERT_EQ(d.activeBank, 2);

  // The steps run one after another on the same station, so each starts with the bank the step
  // before left in use: bank 2, 2, 3 and then 1. Reordering them changes the expected results.
  struct Step {
    const char* name;
    std::vector<double> lp;     // MPa
    double hose;                // MPa
    double activeBankPressure;  // MPa, as the bank step hands it over
    int activeBank;             // LP bank afterwards
  };
  // Keeping a bank is more lenient than choosing one. At a hose of 6.5 MPa the threshold is
  // exactly 8 MPa and bank 2 is kept, though a new search would pass over a bank at its threshold.
  // At 6.6 MPa the threshold is 8.1, which rules out 7.95 and 8 and leaves bank 3. In the last
  // step 4.9 MPa is below the LP minimum of 5, and 7.95 is the lower of the two remaining banks.
  const std::vector<Step> steps = {
      {"hose + margin below the bank: kept, though a lower LP bank qualifies", {7.95, 8, 15}, 6.4, 8, 2},
      {"hose + margin exactly at the bank: kept", {7.95, 8, 15}, 6.5, 8, 2},
      {"hose + margin above the bank: the next LP bank above 8.1 MPa", {7.95, 8, 15}, 6.6, 8, 3},
      {"the bank fell below the LP minimum: the lowest usable LP bank", {7.95, 8, 4.9}, 2.0, 4.9, 1},
  };
  for (const Step& s : steps) {
    startStep(station);
    setBankPressures(station, kLowPressure, s.lp);
    d.hosePressure = s.hose * kMegapascal;
    // No bank step runs in this test, so the pressure of the bank in use is handed over by hand.
    // It has to match the list above for the bank in use.
    d.activeBankPressure = s.activeBankPressure * kMegapascal;
    selectInStepOrder(station);
    EXPECT_EQ(d.activeBankClass, kLowPressure) << s.name;
    EXPECT_EQ(d.activeBank, s.activeBank) << s.name;
    EXPECT_EQ(bankClass(station, kLowPressure).banks[s.activeBank].dispensingAvailable, 0) << s.name;
    EXPECT_EQ(d.noBankAvailable, 0) << s.name;
  }

  // Between fills the dispensing bank is given back.
  station.dispensers[0].fillState = FillState::ending;
  // Selection is called in this step too, although no fill is running: it is the call that gives
  // the bank back. Bank 1 was in use after the last step, so its flag must return to 1.
  startStep(station);
  selectInStepOrder(station);
  EXPECT_EQ(d.activeBank, 0);
  EXPECT_EQ(d.activeBankClass, 0);
  EXPECT_EQ(bankClass(station, kLowPressure).banks[1].dispensingAvailable, 1);
}

TEST(SelectDispensingBank, GivesUpTheBankWhenNoneQualifiesAndSearchesAgainEveryStep) {
  // With MP and HP dispensing off, the search cannot move up to the next class when the LP banks
  // fail.
  testing::TestStation test =
      bankOnlyStation({{"banks.hp.dispensing", 0}, {"banks.mp.dispensing", 0}});  // LP dispensing only
  Station& station = *test;
  DispenserState& d = station.dispensers[0];
  // Bank 2 alone qualifies: 3 and 3.4 MPa are below both the LP minimum of 5 MPa and the 3.5 MPa
  // threshold of a vehicle at 2 MPa.
  setBankPressures(station, kLowPressure, {3, 9, 3.4});
  startStep(station);
  connectVehicle(station, 0, arrivalMass(station, 2.0), 1, station.parameters.targetSoc);
  selectInStepOrder(station);
  ASSERT_EQ(d.activeBank, 2);
  d.activeBankPressure = 9e6;

  startStep(station);  // the hose has passed bank 2, and no other bank is above it
  // 7.6 MPa plus the margin is 9.1 MPa, just above the 9 MPa of bank 2.
  d.hosePressure = 7.6e6;
  selectInStepOrder(station);
  EXPECT_EQ(d.activeBank, 0);
  EXPECT_EQ(d.activeBankClass, 0);
  EXPECT_EQ(d.noBankAvailable, 1);
  EXPECT_EQ(d.cascadeExhausted, 1);
  for (int i = 1; i <= 3; ++i)
    EXPECT_EQ(bankClass(station, kLowPressure).banks[i].dispensingAvailable, 1) << i;

  startStep(station);  // still none
  selectInStepOrder(station);
  EXPECT_EQ(d.activeBank, 0);
  EXPECT_EQ(d.noBankAvailable, 1);

  startStep(station);  // a supply has raised bank 1 meanwhile
  // The hose is still at 7.6 MPa, so the threshold stays at 9.1 MPa. Bank 1 at 12 MPa now passes
  // it, while bank 2 at 9 MPa still does not.
  setBankPressures(station, kLowPressure, {12, 9, 3.4});
  selectInStepOrder(station);
  EXPECT_EQ(d.activeBankClass, kLowPressure);
  EXPECT_EQ(d.activeBank, 1);
  EXPECT_EQ(d.noBankAvailable, 0);
  EXPECT_EQ(d.cascadeExhausted, 1);  // stays set for the rest of this vehicle
}

// A fill is cut off when three conditions hold together: the cascade is exhausted, the average
// ramp is below nine tenths of the fill's ramp, and the clock has reached the nominal end. Each of
// the cases that go on breaks one of them.
TEST(CheckFillAbort, EndsOnlyAStalledFillWhoseNominalTimeIsOver) {
  struct Case {
    const char* name;
    FillState fillState;
    int cascadeExhausted;
    double clock, averageRampRate;  // s, Pa/s
    FillState fillStateAfter;
  };
  // The fill's ramp, 20 MPa/min: a fill is stalled below 18 MPa/min (300 kPa/s). The nominal end is at
  // 1000 s.
  const std::vector<Case> cases = {
      {"stalled, exhausted, time over", FillState::filling, 1, 1000.0, 17.9e6 / 60, FillState::ending},
      {"long after the nominal end", FillState::filling, 1, 3000.0, 0.0, FillState::ending},
      {"before the nominal end", FillState::filling, 1, 999.0, 0.0, FillState::filling},
      {"cascade not exhausted", FillState::filling, 0, 1000.0, 0.0, FillState::filling},
      {"ramp still fast enough", FillState::filling, 1, 1000.0, 18.1e6 / 60, FillState::filling},
      {"no fill running", FillState::idle, 1, 1000.0, 0.0, FillState::idle},
  };
  testing::TestStation test = bankOnlyStation();
  Station& station = *test;
  // No vehicle is connected in this test, so the ramp that the stall limit is derived from has to
  // be set by hand.
  station.dispensers[0].rampRate = 20e6 / 60.0;  // as its protocol gave it at connection
  for (const Case& c : cases) {
    // The station is shared by all cases and the check may change the fill state, so every input
    // is written again before each call.
    station.dispensers[0].fillState = c.fillState;
    station.state.clock = c.clock;
    station.dispensers[0].fillEndTime = 1000.0;
    station.dispensers[0].cascadeExhausted = c.cascadeExhausted;
    station.dispensers[0].averageRampRate = c.averageRampRate;
    checkFillAbort(station, 0);
    EXPECT_EQ(station.dispensers[0].fillState, c.fillStateAfter) << c.name;
  }
}

// A station whose vehicle has just been connected and given its first bank (LP bank 2 at 8 MPa).
testing::TestStation connectedStation(const testing::ParameterChanges& changes = {}) {
  // The first step is already begun here: the clock has advanced and the bank is chosen. Callers
  // therefore go straight to advanceHoseAndFlow, and their loops skip the clock and the choice in
  // step 0.
  testing::TestStation test = bankOnlyStation(changes);
  Station& station = *test;
  setBankPressures(station, kLowPressure, {12, 8, 15});
  startStep(station);
  connectVehicle(station, 0, arrivalMass(station, 2.0), 1, station.parameters.targetSoc);
  selectInStepOrder(station);
  return test;
}

TEST(AdvanceHoseAndFlow, RampsTheHoseAndGivesTheValveFlow) {
  // The second dispenser separates per-dispenser values from station totals: dispenserFlow is the
  // flow of one dispenser, while dispensedTotal grows by twice that.
  testing::TestStation connected = connectedStation({{"dispensers.count", 2}});  // two dispensers
  Station& station = *connected;
  DispenserState& d = station.dispensers[0];
  const VehicleTank& v = station.vehicles[0];
  const PropertyTables& t = tables(station);
  const double precool = station.parameters.precoolTemperature;
  const double p0 = v.initialPressure;
  station.state.stepsSinceRow = 3;  // the two earlier steps since the last row averaged 0.01 kg/s
  d.dispensingMassFlow = 0.01;

  advanceHoseAndFlow(station, 0);

  // One step is one second, so 20 MPa/min raises the hose by about 0.333 MPa. The flow is taken
  // from the raised hose pressure against the vehicle pressure, which has not yet moved in this
  // step.
  const double hose = p0 + 20e6 / 60.0;
  const double flow = valveFlow(v.capacity, hose, v.pressure, precool);
  EXPECT_NEAR(d.hosePressure, hose, 1e-6);
  EXPECT_EQ(d.hoseTemperature, precool);
  EXPECT_NEAR(d.dispenserFlow, flow, 1e-15);
  EXPECT_GT(d.dispenserFlow, 0.0);
  EXPECT_EQ(d.fillElapsed, 1.0);
  EXPECT_NEAR(d.averageRampRate, 20e6 / 60.0, 1e-6);
  // The mean since the last row is carried forward without storing the steps: two earlier seconds
  // at 0.01 kg/s and this one, divided by three.
  EXPECT_NEAR(d.dispensingMassFlow, (2 * 0.01 + flow) / 3, 1e-15);
  EXPECT_NEAR(station.state.dispensedTotal, 2 * flow, 1e-15);
  EXPECT_DOUBLE_EQ(d.hoseDensity, densityAt(t, d.hosePressure, precool));
  // Specific enthalpy is built as p/ρ + u. The vehicle step multiplies it by the mass added, so it
  // must belong to the hose state of the same step.
  EXPECT_DOUBLE_EQ(d.hoseEnthalpy,
                   d.hosePressure / d.hoseDensity + internalEnergyAt(t, d.hosePressure, precool));
  EXPECT_DOUBLE_EQ(d.hoseViscosity, viscosityAt(builtin(station), d.hosePressure, precool));
}

TEST(AdvanceHoseAndFlow, HoldsTheHoseWithoutABankAndGivesNoFlowWithoutAFill) {
  testing::TestStation connected = connectedStation();
  Station& station = *connected;
  DispenserState& d = station.dispensers[0];
  station.state.stepsSinceRow = 1;
  // The flag is set after the choice of bank and the choice is not repeated, so advanceHoseAndFlow
  // finds a running fill without a source.
  d.noBankAvailable = true;
  const double held = d.hosePressure;
  advanceHoseAndFlow(station, 0);
  EXPECT_EQ(d.hosePressure, held);
  EXPECT_EQ(d.dispenserFlow, 0.0);
  // The fill time runs on while the hose is held.
  EXPECT_EQ(d.fillElapsed, 1.0);

  // With a bank but the hose not above the vehicle, nothing flows either.
  d.noBankAvailable = false;
  // The ramp adds just 0.33 MPa in the step, so the hose stays below a vehicle that is 1 MPa ahead
  // of it.
  station.vehicles[0].pressure = d.hosePressure + 1e6;
  advanceHoseAndFlow(station, 0);
  EXPECT_LT(d.hosePressure, station.vehicles[0].pressure);
  EXPECT_EQ(d.dispenserFlow, 0.0);

  station.dispensers[0].fillState = FillState::idle;
  // A flow left from an earlier step must be cleared once no fill is running, or the banks and the
  // vehicle would go on exchanging it.
  d.dispenserFlow = 0.02;
  const double idleHose = d.hosePressure;
  advanceHoseAndFlow(station, 0);
  EXPECT_EQ(d.dispenserFlow, 0.0);
  EXPECT_EQ(d.hosePressure, idleHose);
}

TEST(AdvanceHoseAndFlow, NeverTakesTheVehicleAboveItsCapacity) {
  testing::TestStation connected = connectedStation();
  Station& station = *connected;
  VehicleTank& v = station.vehicles[0];
  station.state.stepsSinceRow = 1;
  // With the hose at 60 MPa and the vehicle near 2 MPa, the valve would pass about 0.05 kg in the
  // one-second step, some fifty times the room left. The flow itself has to be limited, since the
  // banks give up the same amount.
  v.mass = v.capacity - 0.001;  // far less than the valve would pass
  station.dispensers[0].hosePressure = 60e6;
  advanceHoseAndFlow(station, 0);
  EXPECT_NEAR(station.dispensers[0].dispenserFlow, 0.001, 1e-12);
  advanceBanks(station);
  advanceVehicle(station, 0);
  // The upper bound has no tolerance: rounding must not lift the mass even slightly above the
  // capacity. The next check holds it from below.
  EXPECT_LE(v.mass, v.capacity);
  EXPECT_NEAR(v.mass, v.capacity, 1e-12);
}

TEST(AdvanceVehicle, AddsTheFlowAndRunsTheThermalStepFromThePreviousState) {
  testing::TestStation connected = connectedStation();
  Station& station = *connected;
  StationState& s = station.state;
  VehicleTank& v = station.vehicles[0];
  const DispenserState& d = station.dispensers[0];
  // The dispensed mass is stored by hour and by vehicle within the hour, so the test needs an hour
  // that has a vehicle. The search relies on the demand having at least one.
  int hour = 0;
  while (station.demand.vehiclesPerHour[hour] == 0) ++hour;
  s.hourIndex = hour;
  s.vehicleInHour = 1;
  s.stepsSinceRow = 1;
  for (int step = 0; step < 5; ++step) {
    if (step > 0) {
      startStep(station);
      selectInStepOrder(station);
    }
    advanceHoseAndFlow(station, 0);
    advanceBanks(station);
    // A copy, because v refers to the station's own tank and is overwritten by advanceVehicle. The
    // expected values are built from this earlier state.
    const VehicleTank before = v;
    // The coefficient combines the tank state before the step with the hose values of this step,
    // and it uses the mean flow since the last row instead of the momentary one.
    const double h = fillHeatTransferCoefficient(
        builtin(station), FillHeatTransfer{}, before.pressure, before.temperature, before.density,
        before.wallTemperature[0], d.hoseDensity, d.hoseViscosity, d.dispensingMassFlow);
    const double mass = before.mass + d.dispenserFlow;
    const double density = mass / v.volume;
    // advanceTankThermalState updates the wall it is given, so it works on a copy here. That copy
    // then holds the wall expected after the step.
    WallTemperatures wall = before.wallTemperature;
    // The energy brought in is the mass gained, written as density change times volume, multiplied
    // by the hose enthalpy.
    const TankThermalResult expected =
        advanceTankThermalState(tables(station), station.vehicleWall,
                                {density, before.density, before.temperature, before.internalEnergy,
                                 (density - before.density) * v.volume * d.hoseEnthalpy, h, v.innerArea,
                                 v.volume, station.parameters.ambientTemperature},
                                wall);

    advanceVehicle(station, 0);

    EXPECT_DOUBLE_EQ(v.mass, mass) << "step " << step;
    EXPECT_DOUBLE_EQ(v.density, density) << "step " << step;
    EXPECT_EQ(v.previousDensity, before.density) << "step " << step;
    EXPECT_DOUBLE_EQ(v.temperature, expected.temperature) << "step " << step;
    EXPECT_DOUBLE_EQ(v.pressure, expected.pressure) << "step " << step;
    EXPECT_DOUBLE_EQ(v.internalEnergy, expected.internalEnergy) << "step " << step;
    EXPECT_EQ(v.wallTemperature, wall) << "step " << step;
    EXPECT_DOUBLE_EQ(v.stateOfCharge, density / v.fullDensity * 100.0) << "step " << step;
    // The entry holds the total since connection, so it is compared with the initial mass rather
    // than with the gain of this step.
    EXPECT_DOUBLE_EQ(s.dispensedMass[hour][1], mass - v.initialMass) << "step " << step;
    // Without this the mean flow of the next step would still include earlier steps.
    s.stepsSinceRow = 0;  // a row every step while filling
  }
  EXPECT_GT(v.mass, v.initialMass);
}

TEST(CheckFillEnd, EndsAtTheTargetLessTheToleranceAndCountsEveryDispenser) {
  struct Case {
    const char* name;
    double targetSoc, stateOfCharge;
    FillState fillState;
    bool ends;
  };
  // The tolerance is 0.0001 percentage points: a target of 95 ends at 94.9999 but not at 94.9998.
  // The last case guards against counting a fill twice when the check runs again after its end.
  const std::vector<Case> cases = {
      {"just at the tolerance", 95.0, 95.0 - 0.0001, FillState::filling, true},
      {"above the target", 95.0, 96.0, FillState::filling, true},
      {"below the tolerance", 95.0, 95.0 - 0.0002, FillState::filling, false},
      {"a full tank target ends at 99.9999 %", 100.0, 99.9999, FillState::filling, true},
      {"a fill that has already ended is not counted again", 95.0, 96.0, FillState::ending, false},
  };
  for (const Case& c : cases) {
    testing::TestStation test =
        bankOnlyStation({{"dispensers.count", 2}, {"fill.target_soc_percent", c.targetSoc}});
    Station& station = *test;
    station.dispensers[0].fillState = c.fillState;
    station.dispensers[0].targetSoc = c.targetSoc;  // as the connection sets it
    station.vehicles[0].stateOfCharge = c.stateOfCharge;
    station.vehicles[0].initialMass = 1.0;
    station.vehicles[0].mass = 4.5;
    // A starting value other than zero shows that the mass is added. The vehicle gained 4.5 − 1.0
    // = 3.5 kg, so two dispensers take the total from 10 to 17 kg.
    station.state.dispensedAtSocLimit = 10.0;
    checkFillEnd(station, 0);
    EXPECT_EQ(station.dispensers[0].fillState, c.ends ? FillState::ending : c.fillState) << c.name;
    EXPECT_DOUBLE_EQ(station.state.dispensedAtSocLimit, c.ends ? 10.0 + 2 * 3.5 : 10.0) << c.name;
  }
}

TEST(ClearShownFillValues, ShowsAnIdleHoseAndNoVehicle) {
  testing::TestStation connected = connectedStation();
  Station& station = *connected;
  station.state.stepsSinceRow = 1;
  // One step of the hose gives real values to clear, among them a mean flow above zero.
  advanceHoseAndFlow(station, 0);
  clearShownFillValues(station, 0);
  const DispenserState& d = station.dispensers[0];
  const VehicleTank& v = station.vehicles[0];
  EXPECT_EQ(d.hosePressure, 0.0);
  // Temperatures go to 273.15 K, which is 0 °C, where the other values go to 0. The vehicle's mass
  // and pressure are lost as well, so whatever needs them has to read them before this call.
  EXPECT_EQ(d.hoseTemperature, 273.15);
  EXPECT_EQ(d.dispensingMassFlow, 0.0);
  EXPECT_EQ(v.pressure, 0.0);
  EXPECT_EQ(v.temperature, 273.15);
  EXPECT_EQ(v.stateOfCharge, 0.0);
  EXPECT_EQ(v.mass, 0.0);
}

TEST(DispensingSequence, AFillCascadesLpMpHpAndEndsAtTheTarget) {
  testing::TestStation connected = connectedStation({{"dispensers.count", 2}, {"banks.hp.volume_m3", 1.0}});
  Station& station = *connected;
  StationState& s = station.state;
  const DispenserState& d = station.dispensers[0];
  const VehicleTank& v = station.vehicles[0];
  const auto storedMass = [&station] {
    double total = 0.0;
    for (const BankClass& c : station.classes)
      for (int i = 1; i <= c.count; ++i) total += c.banks[i].mass;
    return total;
  };
  const double storedAtStart = storedMass();
  // A class is noted when it differs from the last one noted, and steps without a bank are left
  // out. Falling back to a lower class would add another entry, so the comparison at the end also
  // proves that the cascade goes one way.
  std::vector<int> classesUsed;
  double lastHose = d.hosePressure;
  // The limit of 1000 steps keeps a fill that never ends from hanging the test; the check after
  // the loop then reports it.
  for (int step = 0; step < 1000 && station.dispensers[0].fillState == FillState::filling; ++step) {
    if (step > 0) {
      startStep(station);
      selectInStepOrder(station);
    }
    if (d.activeBankClass != 0 && (classesUsed.empty() || classesUsed.back() != d.activeBankClass))
      classesUsed.push_back(d.activeBankClass);
    advanceHoseAndFlow(station, 0);
    // The hose may stand still but must not drop, even in the step that changes to another bank.
    EXPECT_GE(d.hosePressure, lastHose) << "step " << step;
    lastHose = d.hosePressure;
    // The banks and the vehicle both work from the flow just computed, and the end check needs the
    // new state of charge, so it comes last.
    advanceBanks(station);
    advanceVehicle(station, 0);
    ASSERT_LE(v.mass, v.capacity) << "step " << step;
    s.stepsSinceRow = 0;
    checkFillEnd(station, 0);
  }
  ASSERT_EQ(station.dispensers[0].fillState, FillState::ending);
  EXPECT_GE(v.stateOfCharge, station.parameters.targetSoc - 0.0001);
  EXPECT_EQ(classesUsed, (std::vector<int>{kLowPressure, kMediumPressure, kHighPressure}));
  // The banks gave two dispensers' worth of what the vehicle received.
  EXPECT_NEAR(storedAtStart - storedMass(), 2.0 * (v.mass - v.initialMass), 1e-9);
  // This total is booked once, at the end of the fill, while dispensedTotal grows in each step.
  // Both must agree with what the vehicle gained, and no supply runs in this loop to disturb the
  // balance with the banks.
  EXPECT_NEAR(s.dispensedAtSocLimit, 2.0 * (v.mass - v.initialMass), 1e-9);
  EXPECT_NEAR(s.dispensedTotal, 2.0 * (v.mass - v.initialMass), 1e-9);
}

}  // namespace
}  // namespace h2station

// Fill protocols: the ramp rate and end pressure a table gives by the ambient temperature, the limits at
// which a fill ends, and what they do to the fills of a day.
#include "dispensing/fill_protocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "day/day_loop.h"
#include "io/fill_protocol_table.h"
#include "observers/day_results.h"
#include "station/station.h"
#include "support/test_station.h"

namespace h2station {
namespace {

// Tables and settings give ramps in MPa/min, while the code works in Pa/s: 20 MPa/min is about 333
// 333 Pa/s.
constexpr double kMpaPerMin = 1e6 / 60.0;  // Pa/s
// Added to a temperature in °C to give kelvins, so on its own it also stands for 0 °C.
constexpr double kCelsius = 273.15;        // K

// The illustrative H70 table that comes with h2station.
std::vector<FillProtocolRow> illustrativeTable() {
  std::vector<std::string> problems;
  const std::vector<FillProtocolRow> rows = readFillProtocolTable(
      std::string(H2STATION_SOURCE_DIR) + "/data/fill-protocols/h70-precool-40.csv", problems);
  // The streamed text is evaluated just when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(problems.empty()) << problems.front();
  return rows;
}

// The fixed ramp is set as well, although the table protocol is chosen, so that a test can switch
// the protocol and find a known ramp.
StationParameters tableProtocol() {
  StationParameters p;
  p.fillProtocol = kTableProtocol;
  p.pressureRampRate = 20.0 * kMpaPerMin;
  return p;
}

TEST(FillProtocolSetting, InterpolatesTheTableInTheAmbientTemperatureAndRefusesOutsideIt) {
  const std::vector<FillProtocolRow> table = {{kCelsius + 0.0, 28.5 * kMpaPerMin, 77e6},
                                              {kCelsius + 25.0, 18.5 * kMpaPerMin, 81e6},
                                              {kCelsius + 40.0, 11.5 * kMpaPerMin, 84e6}};
  struct Case {
    double ambient;            // °C
    bool fills;                // inside the table
    double ramp, endPressure;  // MPa/min, MPa
  };
  // Both ends of the table belong to it. At 12.5 °C, halfway between the first two rows, the ramp
  // is 28.5 − 5 = 23.5 and the end pressure 77 + 2 = 79. At 30 °C, a third of the way from 25 to
  // 40, they are 18.5 − 7/3 and 81 + 1 = 82.
  const std::vector<Case> cases = {
      {-0.5, false, 0, 0},
      {0.0, true, 28.5, 77.0},
      {12.5, true, 23.5, 79.0},
      {25.0, true, 18.5, 81.0},
      {30.0, true, 18.5 - 7.0 / 3.0, 82.0},
      {40.0, true, 11.5, 84.0},
      {40.1, false, 0, 0},
  };
  for (const Case& c : cases) {
    const auto setting = fillProtocolSetting(tableProtocol(), table, kCelsius + c.ambient);
    // This has to stop the test on a mismatch, because the setting is dereferenced below.
    ASSERT_EQ(setting.has_value(), c.fills) << c.ambient << " °C";
    if (!c.fills) continue;
    EXPECT_NEAR(setting->rampRate, c.ramp * kMpaPerMin, 1e-9) << c.ambient << " °C";
    EXPECT_NEAR(setting->endPressure, c.endPressure * 1e6, 1e-6) << c.ambient << " °C";
  }
  // A table of one row fills at its ambient temperature only.
  EXPECT_TRUE(fillProtocolSetting(tableProtocol(), std::span(table).first(1), kCelsius));
  EXPECT_FALSE(fillProtocolSetting(tableProtocol(), std::span(table).first(1), kCelsius + 1.0));
  // The fixed ramp takes fill.ramp_rate_mpa_per_min and has no end pressure, whatever a table says.
  StationParameters fixed = tableProtocol();
  fixed.fillProtocol = 0;
  // 60 °C lies outside the table, so a result here shows that the table is not consulted.
  const auto setting = fillProtocolSetting(fixed, table, kCelsius + 60.0);
  ASSERT_TRUE(setting);
  EXPECT_EQ(setting->rampRate, fixed.pressureRampRate);
  // Infinity serves as "no end pressure": no gas pressure can reach it, so the comparison needs no
  // special case.
  EXPECT_EQ(setting->endPressure, std::numeric_limits<double>::infinity());
}

TEST(FillLimitReached, EndsAFillAtItsEndPressureOrOneStepsRiseShortOfALimit) {
  struct Case {
    const char* name;
    bool stopAtLimits;
    double temperature, previousTemperature;  // °C
    double pressure, previousPressure;        // MPa
    double endPressure;                       // MPa; inf: none
    std::optional<FillEndReason> reason;
  };
  constexpr double inf = std::numeric_limits<double>::infinity();
  // The limits look one step ahead by repeating the last rise. 84.6 °C after 84.1 leads to 85.1
  // and ends the fill; after 84.3 it leads to 84.9 and goes on. Likewise 87.2 MPa after 86.8 leads
  // to 87.6, over 87.5. The end pressure is not anticipated: 80.9 after 80.6 goes on although the
  // next step would pass 81. It also applies when stopping at the limits is off.
  const std::vector<Case> cases = {
      {"well below the limits", true, 60.0, 59.8, 50.0, 49.7, inf, std::nullopt},
      {"one step short of 85 °C", true, 84.6, 84.1, 50.0, 49.7, inf, FillEndReason::temperatureLimit},
      {"a step's rise below 85 °C", true, 84.6, 84.3, 50.0, 49.7, inf, std::nullopt},
      {"over 85 °C", true, 85.2, 85.1, 50.0, 49.7, inf, FillEndReason::temperatureLimit},
      {"cooling just below 85 °C", true, 84.99, 85.1, 50.0, 49.7, inf, std::nullopt},
      {"one step short of 87.5 MPa", true, 60.0, 59.8, 87.2, 86.8, inf, FillEndReason::pressureLimit},
      {"at the end pressure", false, 60.0, 59.8, 81.0, 80.6, 81.0, FillEndReason::endPressure},
      {"short of the end pressure", false, 60.0, 59.8, 80.9, 80.6, 81.0, std::nullopt},
      {"limits not asked for", false, 95.0, 94.0, 90.0, 89.0, inf, std::nullopt},
  };
  for (const Case& c : cases) {
    StationParameters p;
    p.stopAtLimits = c.stopAtLimits ? 1 : 0;
    // The density of a full tank decides which pressure limit applies, so it must be set for the
    // pressure cases to mean anything.
    p.fullTankDensity = 40.29;  // H70: 87.5 MPa
    DispenserState d;
    d.endPressure = c.endPressure * 1e6;
    VehicleTank v;
    v.temperature = kCelsius + c.temperature;
    v.previousTemperature = kCelsius + c.previousTemperature;
    v.pressure = c.pressure * 1e6;
    v.previousPressure = c.previousPressure * 1e6;
    EXPECT_EQ(fillLimitReached(p, d, v), c.reason) << c.name;
  }
  // A tank of no class has no pressure limit.
  StationParameters p;
  p.stopAtLimits = 1;
  p.fullTankDensity = 33.0;
  VehicleTank v;
  // The temperature is steady and far below its limit, which leaves the pressure as the one
  // possible reason to stop.
  v.temperature = v.previousTemperature = kCelsius + 20.0;
  v.pressure = 200e6;
  v.previousPressure = 199e6;
  EXPECT_EQ(fillLimitReached(p, DispenserState{}, v), std::nullopt);
}

// A station with the table protocol set up on top of `parameters`.
testing::TestStation withTable(StationParameters parameters, const std::vector<FillProtocolRow>& table) {
  testing::TestStation test = testing::makeStation(parameters);
  // The protocol and its table are put in place before setUpDay, so that the day is set up with
  // them. A problem is reported as a test failure, but the station is still returned.
  test->parameters.fillProtocol = kTableProtocol;
  test->protocolTable = table;
  if (auto problem = setUpDay(*test, {})) ADD_FAILURE() << *problem;
  return test;
}

// The day until its first fill has ended, observed: that fill's record.
FillRecord firstFill(Station& station, DayResults& results) {
  // The collector writes into the caller's results, which must outlive it. runStarted is called by
  // hand because the day is stepped here with runStep.
  ResultsObserver collector(results);
  DayObserver* const observers[] = {&collector};
  collector.runStarted(station);
  // A fill has its record while it is still open, so a non-empty list is not enough: the first
  // dispenser must also have no open fill. The end of the day stops the loop if no fill comes.
  while (station.state.running && (results.fills.empty() || results.openFill[0] != kNoOpenFill))
    runStep(station, observers);
  EXPECT_FALSE(results.fills.empty());
  // An empty record is returned when there was no fill, so the caller's checks fail without
  // reading from an empty list.
  return results.fills.empty() ? FillRecord{} : results.fills.front();
}

TEST(FillProtocolDay, AWarmerAmbientRampsMoreSlowlyAndFillsLonger) {
  const std::vector<FillProtocolRow> table = illustrativeTable();
  // These starting values let the first temperature pass both comparisons; each later one is
  // measured against the temperature before it.
  double lastRamp = std::numeric_limits<double>::infinity(), lastDuration = 0.0;
  for (const double ambient : {5.0, 20.0, 35.0}) {
    SCOPED_TRACE(std::to_string(ambient) + " °C");
    StationParameters p = testing::bankOnlyParametersWith({{"day.ambient_c", ambient}});
    testing::TestStation test = withTable(p, table);
    DayResults results;
    const FillRecord fill = firstFill(*test, results);
    EXPECT_EQ(fill.endReason, FillEndReason::targetSoc);
    // The ramp chosen at connection is still on the dispenser after the fill has ended.
    const double ramp = test->dispensers[0].rampRate;
    EXPECT_NEAR(ramp,
                fillProtocolSetting(test->parameters, table, test->parameters.ambientTemperature)->rampRate,
                1e-9);
    EXPECT_LT(ramp, lastRamp);
    EXPECT_GT(fill.endTime - fill.startTime, lastDuration);
    lastRamp = ramp;
    lastDuration = fill.endTime - fill.startTime;
  }
}

// This relies on the table ending below 45 °C. A vehicle that is turned away still gets a record,
// with equal start and end times and no mass.
TEST(FillProtocolDay, OutsideTheTableNoVehicleIsFilled) {
  StationParameters p = testing::bankOnlyParametersWith({{"day.ambient_c", 45.0}});
  testing::TestStation test = withTable(p, illustrativeTable());
  DayResults results;
  ResultsObserver collector(results);
  DayObserver* const observers[] = {&collector};
  collector.runStarted(*test);
  while (test->state.running && test->state.hourIndex < 6) runStep(*test, observers);
  // Without this the loop below would pass on an empty list.
  ASSERT_GE(results.fills.size(), 3u);
  for (const FillRecord& fill : results.fills) {
    EXPECT_EQ(fill.endReason, FillEndReason::outsideProtocol) << "fill " << fill.fill;
    EXPECT_EQ(fill.mass, 0.0) << "fill " << fill.fill;
    EXPECT_EQ(fill.endTime, fill.startTime) << "fill " << fill.fill;
  }
  EXPECT_EQ(test->state.dispensedTotal, 0.0);
}

TEST(FillProtocolDay, AFillEndsAtItsEndPressure) {
  // Both rows carry the same ramp and end pressure, so interpolation gives 20 MPa/min and 40 MPa
  // at any ambient from −10 to 40 °C.
  const std::vector<FillProtocolRow> table = {{kCelsius - 10.0, 20.0 * kMpaPerMin, 40e6},
                                              {kCelsius + 40.0, 20.0 * kMpaPerMin, 40e6}};
  testing::TestStation test = withTable(testing::bankOnlyParameters(), table);
  DayResults results;
  const FillRecord fill = firstFill(*test, results);
  EXPECT_EQ(fill.endReason, FillEndReason::endPressure);
  EXPECT_FALSE(fill.reachedTarget);
  EXPECT_GE(fill.finalPressure, 40e6);
  // The fill ends in the first step at or above 40 MPa. The ramp adds about 0.33 MPa per step, so
  // the overshoot stays under 0.5 MPa.
  EXPECT_LT(fill.finalPressure, 40.5e6);  // within a step's rise
}

// The gh2-delivery station precooled at 0 °C only: many of its fills pass 85 °C unless they stop.
TEST(FillProtocolDay, StoppingAtTheLimitsEndsTheHotFillsAt85CAndFlagsNone) {
  const StationParameters p =
      testing::parametersFromText(testing::exampleText("gh2-delivery", {{"fill.precool_c", 0.0}}));
  // The same day runs twice and differs in this setting alone, so the first run shows that the hot
  // fills really occur.
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stopping at the limits" : "not stopping");
    StationParameters parameters = p;
    parameters.stopAtLimits = stop ? 1 : 0;
    testing::TestStation test = testing::makeStation(parameters);
    DayResults results;
    ResultsObserver collector(results);
    DayObserver* const observers[] = {&collector};
    runDay(*test, observers);
    int stopped = 0;
    for (const FillRecord& fill : results.fills) {
      if (fill.endReason != FillEndReason::temperatureLimit) continue;
      ++stopped;
      // Stopping a step ahead keeps the peak at or below the limit, and the next check shows that
      // the fills were not cut off much too early.
      EXPECT_LE(fill.peakGasTemperature, kGasTemperatureLimit) << "fill " << fill.fill;
      EXPECT_GT(fill.peakGasTemperature, kGasTemperatureLimit - 0.5) << "fill " << fill.fill;
    }
    EXPECT_EQ(results.summary.overTemperatureFills.empty(), stop);
    // Equality with stop tests both runs: more than ten fills must end this way when stopping is
    // on, and no more than ten when it is off.
    EXPECT_EQ(stopped > 10, stop);
    // The 1000 K bound merely lets the run without stopping pass.
    EXPECT_LE(results.summary.peakGasTemperature, stop ? kGasTemperatureLimit : 1000.0);
  }
}

}  // namespace
}  // namespace h2station

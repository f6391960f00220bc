// The fill laboratory: the same fill as the station's vehicle takes, ramps that the tank follows, the
// gas cooling after the inlet closes.
#include "lab/fill_lab.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "day/day_loop.h"
#include "physics/property_lookups.h"
#include "station/station.h"
#include "support/test_station.h"

namespace h2station {
namespace {

const HydrogenProperties& properties() {
  return testing::committedProperties();
}

// What one step of a station fill gave: the hose's flow and pressure and the vehicle's gas.
struct StationStep {
  double massFlow;        // kg/s
  double hosePressure;    // Pa
  double gasTemperature;  // K
  double pressure;        // Pa
};

struct StationFill {
  std::vector<StationStep> steps;
};

// The first fill of the banks-only station, step by step (but its last, after which the shown values go).
StationFill firstStationFill(Station& station) {
  StationFill fill{};
  while (station.state.running) {
    runStep(station, {});
    if (station.dispensers[0].fillState != FillState::filling) {
      if (!fill.steps.empty()) break;
      continue;
    }
    fill.steps.push_back({station.dispensers[0].dispenserFlow, station.dispensers[0].hosePressure,
                          station.vehicles[0].temperature, station.vehicles[0].pressure});
  }
  return fill;
}

// The pressure whose table density at `temperature` is `density`. The station's vehicle arrives with a
// mass; the lab starts from a pressure, and the density and pressure tables agree only to a few parts in
// 10⁴ between their grid temperatures, so the lab is given the pressure of the station's arrival mass.
double pressureOfDensity(double density, double temperature) {
  const PropertyTables& t = properties().tables;
  double low = 0.0, high = 100e6;
  for (int k = 0; k < 200 && high - low > 1e-6; ++k) {
    const double middle = 0.5 * (low + high);
    (densityAt(t, middle, temperature) < density ? low : high) = middle;
  }
  return 0.5 * (low + high);
}

// The vehicle of a station: the station's own, or one of the [vehicle] keys.
struct VehicleCase {
  const char* name;
  void (*design)(StationParameters&);
  std::vector<WallLayer> layers;  // empty: the station's
};

TEST(FillLab, ReproducesAStationFillFromTheHosesFlowAndPressure) {
  const std::vector<VehicleCase> cases = {
      {"the station's vehicle", [](StationParameters&) {}, {}},
      {"a Type III tank with the filling correlation",
       [](StationParameters& p) {
         p.vehicleInnerDiameter = 0.358;
         p.vehicleInnerLength = 0.7451;
         p.vehicleOuterHeatTransfer = 8.0;
         p.vehicleInletBore = 0.004;
         p.vehicleHeatTransfer = 1;
       },
       {{0.004, 2700.0, 900.0, 167.0, 20}, {0.015, 1500.0, 1494.0, 1.0, 60}}},
  };
  for (const VehicleCase& c : cases) {
    SCOPED_TRACE(c.name);
    StationParameters parameters = testing::bankOnlyParameters();
    c.design(parameters);
    testing::TestStation test = testing::makeStation(parameters);
    Station& station = *test;
    station.vehicleLayers = c.layers;
    ASSERT_FALSE(setUpDay(station, {}));
    const StationFill stationFill = firstStationFill(station);
    ASSERT_GT(stationFill.steps.size(), 60u);

    FillCase fill;
    fill.tank.heatTransfer = {static_cast<FillCorrelation>(parameters.vehicleHeatTransfer),
                              parameters.vehicleInnerDiameter, parameters.vehicleInletBore};
    fill.tank.volume = station.vehicles[0].volume;
    fill.tank.innerArea = station.vehicles[0].innerArea;
    fill.tank.outerHeatTransfer = parameters.vehicleOuterHeatTransfer;
    if (c.layers.empty())
      fill.tank.layers.assign(kVehicleWallLayers.begin(), kVehicleWallLayers.end());
    else
      fill.tank.layers = c.layers;
    fill.startPressure = pressureOfDensity(station.vehicles[0].initialMass / station.vehicles[0].volume,
                                           station.parameters.ambientTemperature);
    fill.startTemperature = station.parameters.ambientTemperature;
    fill.ambientTemperature = station.parameters.ambientTemperature;
    fill.inlet.temperature = station.parameters.precoolTemperature;
    // Each station step holds its flow for the whole second: a point at its middle gives it to the lab's
    // step.
    for (std::size_t k = 0; k < stationFill.steps.size(); ++k) {
      fill.inlet.times.push_back(static_cast<double>(k) + 0.5);
      fill.inlet.massFlows.push_back(stationFill.steps[k].massFlow);
      fill.inlet.pressures.push_back(stationFill.steps[k].hosePressure);
    }
    fill.timeStep = station.state.timeStep;
    fill.endTime = static_cast<double>(stationFill.steps.size());
    const FillRun run = runFill(properties(), fill);
    ASSERT_EQ(run.rows.size(), stationFill.steps.size() + 1);
    // To the printed digit of the station's time series (0.01 K, 0.01 MPa).
    for (std::size_t k = 0; k < stationFill.steps.size(); ++k) {
      const FillRow& row = run.rows[k + 1];
      EXPECT_NEAR(row.gasTemperature, stationFill.steps[k].gasTemperature, 0.005) << "second " << k + 1;
      EXPECT_NEAR(row.pressure, stationFill.steps[k].pressure, 0.005e6) << "second " << k + 1;
      EXPECT_EQ(row.massFlow, stationFill.steps[k].massFlow) << "second " << k + 1;
    }
  }
}

// A tank of the validation's Type I size: steel, 23.5 L, at 5 MPa and 25 °C.
FillCase steelTank() {
  FillCase fill;
  fill.tank.heatTransfer = {FillCorrelation::station, 0.254, 0.005};
  fill.tank.volume = cylinderVolume(0.254, 0.463);
  fill.tank.innerArea = cylinderInnerArea(0.254, 0.463);
  fill.tank.outerHeatTransfer = 5.0;
  fill.tank.layers = {{0.016, 7740.0, 470.0, 45.0, 50}};
  fill.startPressure = 5e6;
  fill.startTemperature = 298.15;
  fill.ambientTemperature = 298.15;
  fill.inlet.temperature = 298.15;
  return fill;
}

FillCase rampFill(double timeStep) {
  FillCase fill = steelTank();
  fill.inlet.ramp = true;
  fill.inlet.rampRate = 10e6 / 60.0;
  fill.inlet.endPressure = 24e6;
  fill.timeStep = timeStep;
  fill.endTime = 200.0;
  return fill;
}

TEST(FillLab, ARampedTankFollowsTheRampThenCoolsWithTheInletClosed) {
  for (const double timeStep : {1.0, 0.1}) {
    const FillCase fill = rampFill(timeStep);
    const FillRun run = runFill(properties(), fill);
    const FillSummary& s = run.summary;
    // 19 MPa at 10 MPa/min: 114 s, to the step.
    ASSERT_NEAR(s.timeToEndPressure, 114.0, timeStep + 1e-9) << timeStep << " s";
    EXPECT_EQ(s.inletEnd, s.timeToEndPressure);
    for (const FillRow& row : run.rows) {
      const std::string at = std::to_string(row.time) + " s of " + std::to_string(timeStep) + " s steps";
      if (row.time <= s.timeToEndPressure) {
        const double ramp = std::min(5e6 + 10e6 / 60.0 * row.time, 24e6);
        EXPECT_NEAR(row.pressure, ramp, 1e-6 * ramp) << at;
        if (row.time > 0.0) {
          EXPECT_GT(row.massFlow, 0.0) << at;
        }
      } else {
        EXPECT_EQ(row.massFlow, 0.0) << at;
        EXPECT_EQ(row.mass, s.finalMass) << at;
      }
    }
    // Compression heats the gas; with the inlet closed it gives its heat to the wall and the air.
    EXPECT_GT(s.peakGasTemperature, fill.startTemperature + 15.0);
    EXPECT_NEAR(s.peakTime, s.timeToEndPressure, timeStep + 1e-9);
    EXPECT_LT(s.finalGasTemperature, s.peakGasTemperature - 5.0);
    EXPECT_LT(s.finalPressure, 24e6);
  }
}

// A ramp's gas enters as a hose gives it: at the inlet temperature and the ramp's pressure of the step.
// The mass-flow history of the ramp's own flows, with those pressures, is the same fill bit for bit.
TEST(FillLab, ARampsGasEntersAtTheInletTemperatureAndTheRampsPressure) {
  FillCase ramp = rampFill(0.5);
  ramp.inlet.temperature = 253.15;
  const FillRun ramped = runFill(properties(), ramp);
  FillCase history = ramp;
  history.inlet.ramp = false;
  for (std::size_t k = 1; k < ramped.rows.size() && ramped.rows[k].time <= ramped.summary.inletEnd; ++k) {
    const double middle = ramped.rows[k].time - 0.25;
    history.inlet.times.push_back(middle);
    history.inlet.massFlows.push_back(ramped.rows[k].massFlow);
    history.inlet.pressures.push_back(std::min(5e6 + 10e6 / 60.0 * ramped.rows[k].time, 24e6));
  }
  const FillRun followed = runFill(properties(), history);
  ASSERT_EQ(followed.rows.size(), ramped.rows.size());
  for (std::size_t k = 0; k < ramped.rows.size(); ++k) {
    EXPECT_EQ(followed.rows[k].gasTemperature, ramped.rows[k].gasTemperature) << ramped.rows[k].time << " s";
    EXPECT_EQ(followed.rows[k].mass, ramped.rows[k].mass) << ramped.rows[k].time << " s";
  }
}

// An outlet takes its history's mass out with the gas's own enthalpy: the gas cools as it expands and
// warms back from the wall once the outlet stops; a history that would empty the tank stops at 2 % of
// its start mass.
TEST(FillLab, AnOutletEmptiesTheTankAndItsGasCoolsThenWarms) {
  FillCase fill = steelTank();
  fill.startPressure = 20e6;
  fill.inlet.outlet = true;
  fill.inlet.times = {0.0, 20.0};
  fill.inlet.massFlows = {0.005, 0.005};
  fill.timeStep = 0.1;
  fill.endTime = 120.0;
  const FillRun run = runFill(properties(), fill);
  const FillSummary& s = run.summary;
  EXPECT_NEAR(s.startMass - s.finalMass, 0.1, 1e-12);
  EXPECT_EQ(s.inletEnd, 20.0);
  EXPECT_LT(s.troughGasTemperature, fill.startTemperature - 10.0);
  EXPECT_NEAR(s.troughTime, 20.0, 1.0);
  EXPECT_GT(s.finalGasTemperature, s.troughGasTemperature + 5.0);
  for (const FillRow& row : run.rows) {
    const double expected = row.time > 0.0 && row.time <= 20.0 ? -0.005 : 0.0;
    EXPECT_EQ(row.massFlow, expected) << row.time;
  }

  // 1 kg over 2000 s, more than the tank holds, slowly enough that the wall keeps its gas within the
  // tables.
  fill.inlet.times = {0.0, 2000.0};
  fill.inlet.massFlows = {0.0005, 0.0005};
  fill.endTime = 2100.0;
  const FillRun emptied = runFill(properties(), fill);
  EXPECT_FALSE(emptied.fault.found) << fillFaultMessage(emptied.fault) << " at " << emptied.summary.finalMass
                                    << " kg of " << emptied.summary.startMass;
  const double least = kLeastOutletShare * emptied.summary.startMass;
  EXPECT_GE(emptied.summary.finalMass, least);
  EXPECT_LT(emptied.summary.finalMass, least + 0.05 * fill.timeStep);
  EXPECT_LT(emptied.summary.inletEnd, 2000.0);
}

TEST(FillLab, AFinerStepChangesTheFillByLittle) {
  const FillRun coarse = runFill(properties(), rampFill(1.0));
  const FillRun fine = runFill(properties(), rampFill(0.01));
  EXPECT_NEAR(fine.summary.peakGasTemperature, coarse.summary.peakGasTemperature, 0.3);
  EXPECT_NEAR(fine.summary.finalGasTemperature, coarse.summary.finalGasTemperature, 0.1);
  EXPECT_NEAR(fine.summary.finalMass, coarse.summary.finalMass, 1e-3 * coarse.summary.finalMass);
}

TEST(FillLab, AMassFlowHistoryIsLinearBetweenItsPointsAndZeroAfterTheLast) {
  struct Case {
    const char* name;
    std::vector<double> times, flows;  // s, kg/s
    double timeStep, added;            // s, kg expected
  };
  const std::vector<Case> cases = {
      // Steps that end on the points: the middle of each takes the segment's mean.
      {"linear rise", {0.0, 10.0}, {0.01, 0.03}, 0.5, 0.2},
      {"rise and fall", {0.0, 4.0, 8.0}, {0.0, 0.02, 0.0}, 0.25, 0.08},
      // Before its first point the history holds the first value.
      {"late first point", {2.0, 6.0}, {0.01, 0.01}, 0.5, 0.06},
      // A single point: its flow until its time, then nothing.
      {"single point", {3.0}, {0.02}, 0.1, 0.06},
  };
  for (const Case& c : cases) {
    FillCase fill = steelTank();
    fill.inlet.times = c.times;
    fill.inlet.massFlows = c.flows;
    fill.timeStep = c.timeStep;
    fill.endTime = c.times.back() + 5.0;
    const FillRun run = runFill(properties(), fill);
    EXPECT_NEAR(run.summary.finalMass - run.summary.startMass, c.added, 1e-12) << c.name;
    EXPECT_EQ(run.summary.inletEnd, c.times.back()) << c.name;
    EXPECT_TRUE(std::isnan(run.summary.timeToEndPressure)) << c.name;
    for (const FillRow& row : run.rows)
      if (row.time - 0.5 * c.timeStep > c.times.back()) {
        EXPECT_EQ(row.massFlow, 0.0) << c.name << " at " << row.time;
      }
  }
}

TEST(FillLab, TheFillingCorrelationCoolsTheGasOfAFastFillMoreThanTheStations) {
  FillCase fill = steelTank();
  fill.inlet.times = {0.0, 30.0};
  fill.inlet.massFlows = {0.01, 0.01};
  fill.timeStep = 0.1;
  fill.endTime = 30.0;
  const FillRun station = runFill(properties(), fill);
  fill.tank.heatTransfer.correlation = FillCorrelation::woodfield;
  const FillRun woodfield = runFill(properties(), fill);
  EXPECT_EQ(woodfield.summary.finalMass, station.summary.finalMass);
  EXPECT_GT(woodfield.rows.back().heatTransferCoefficient, 2.0 * station.rows.back().heatTransferCoefficient);
  EXPECT_LT(woodfield.summary.peakGasTemperature, station.summary.peakGasTemperature - 1.0);
}

}  // namespace
}  // namespace h2station

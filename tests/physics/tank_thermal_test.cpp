// The tank thermal step. A reference written here node by node (mesh, one fresh tridiagonal solve per
// trial, the energy residual and the secant iteration) is the yardstick for the step, which solves the
// wall only once per call.
#include "physics/tank_thermal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "day/vehicle_schedule.h"
#include "physics/builtin_property_data.h"
#include "physics/filled_tank.h"
#include "physics/property_lookups.h"
#include "physics/property_tables.h"
#include "station/station.h"
#include "support/test_station.h"

namespace h2station {
namespace {

const PropertyTables& committedTables() {
  return testing::committedProperties().tables;
}

// ---- Reference, nodes numbered 1..150 as in the model description ----

struct ReferenceMesh {
  std::array<double, kWallNodes + 2> x{};   // X(1..150), m; X(0) and X(151) unused
  std::array<double, kWallNodes + 2> cv{};  // J/(m³·K)
  std::array<double, kWallNodes + 2> k{};   // W/(m·K)
};

ReferenceMesh referenceMesh(double innerThickness, double outerThickness) {
  const auto firstWidth = [](double thickness, int nodes, double q) {
    return std::fabs(1.0 - q) <= 1e-10 ? thickness / nodes
                                       : thickness * (1.0 - q) / (1.0 - std::pow(q, nodes));
  };
  const double q1 = std::pow(2.0, 1.0 / 49.0);
  const double q2 = std::pow(2.0, 1.0 / 99.0);
  ReferenceMesh m;
  m.x[1] = 0.0;
  double width = firstWidth(innerThickness, 50, q1);
  for (int i = 2; i <= 50; ++i) {
    m.x[i] = m.x[i - 1] + width;
    width *= q1;
  }
  width = firstWidth(outerThickness, 100, q2);
  m.x[51] = m.x[50] + width;
  for (int i = 52; i <= 150; ++i) {
    m.x[i] = m.x[i - 1] + width;
    width *= q2;
  }
  for (int i = 1; i <= 150; ++i) {
    m.cv[i] = i <= 50 ? 945.0 * 2100.0 : 1494.0 * 1120.0;
    m.k[i] = 0.5;
  }
  return m;
}

// One implicit conduction solve from the start-of-step wall `old` (index 0 holds node 1).
WallTemperatures referenceConduction(const ReferenceMesh& m, double diameter, double dt, double h,
                                     double gasTemperature, double ambient, const WallTemperatures& old) {
  std::array<double, 152> aW{}, aE{}, b{}, r{}, P{}, Q{}, T{};
  const auto& X = m.x;
  for (int i = 1; i <= 150; ++i) {
    const double dN = 2.0 * X[i] + diameter;
    double cW = 0.0, cE = 0.0;
    if (i > 1) {
      const double dW = X[i] + X[i - 1] + diameter;
      aW[i] = -m.k[i - 1] * dW / (X[i] - X[i - 1]);
      cW = m.cv[i - 1] * (dN * dN - dW * dW) * 0.25 / dt;
    }
    if (i < 150) {
      const double dE = X[i] + X[i + 1] + diameter;
      aE[i] = -m.k[i] * dE / (X[i + 1] - X[i]);
      cE = m.cv[i] * (dE * dE - dN * dN) * 0.25 / dt;
    }
    b[i] = -aW[i] - aE[i] + cW + cE;
    r[i] = (cW + cE) * old[i - 1];
  }
  b[1] += h * diameter;
  r[1] += h * diameter * gasTemperature;
  const double dO = 2.0 * X[150] + diameter;
  b[150] += 10.0 * dO;
  r[150] += 10.0 * dO * ambient;
  P[1] = aE[1] / b[1];
  Q[1] = r[1] / b[1];
  for (int i = 2; i <= 150; ++i) {
    const double mi = b[i] - aW[i] * P[i - 1];
    P[i] = aE[i] / mi;
    Q[i] = (r[i] - aW[i] * Q[i - 1]) / mi;
  }
  T[150] = Q[150];
  for (int i = 149; i >= 1; --i) T[i] = Q[i] - P[i] * T[i + 1];
  WallTemperatures result{};
  for (int i = 1; i <= 150; ++i) result[i - 1] = T[i];
  return result;
}

struct Tank {
  double innerThickness, outerThickness, diameter;
};
constexpr Tank kBankTank{0.03, 0.03, 0.3};
constexpr Tank kVehicleTank{0.0038, 0.024, 0.4};

struct ReferenceResult {
  double temperature, pressure, internalEnergy;
  WallTemperatures wall;
  int evaluations;
};

// The secant iteration: first trials at T_old + 10 K and T_old − 10 K, at most 100 evaluations, a stop
// when two residuals are equal.
ReferenceResult referenceStep(const PropertyTables& t, const Tank& tank, const TankThermalInput& in,
                              const WallTemperatures& oldWall) {
  const ReferenceMesh mesh = referenceMesh(tank.innerThickness, tank.outerThickness);
  ReferenceResult trial{};
  const auto residual = [&](double tg) {
    trial.temperature = tg;
    trial.pressure = pressureAt(t, in.density, tg);
    trial.internalEnergy = internalEnergyAt(t, trial.pressure, tg);
    trial.wall = referenceConduction(mesh, tank.diameter, 1.0, in.heatTransferCoefficient, tg,
                                     in.ambientTemperature, oldWall);
    ++trial.evaluations;
    const double heat = in.heatTransferCoefficient * (tg - trial.wall[0]) * 1.0 * in.innerArea;
    const double change =
        (trial.internalEnergy * in.density - in.internalEnergy * in.previousDensity) * in.volume;
    return in.flowEnergy - heat - change;
  };
  double ta = in.temperature + 10.0;
  double ra = residual(ta);
  if (std::fabs(ra) <= 1e-6) return trial;
  double tb = in.temperature - 10.0;
  double rb = residual(tb);
  while (std::fabs(rb) > 1e-6 && ra != rb && trial.evaluations < 100) {
    const double next = (tb * ra - ta * rb) / (ra - rb);
    if (std::fabs(tb - next) < 1e-6) {
      ReferenceResult result = trial;
      result.temperature = next;
      return result;
    }
    ta = tb;
    ra = rb;
    tb = next;
    rb = residual(tb);
  }
  return trial;
}

// The station's two layers with the thicknesses of `tank`.
std::array<WallLayer, 2> layersOf(const Tank& tank) {
  std::array<WallLayer, 2> layers = kBankWallLayers;
  layers[0].thickness = tank.innerThickness;
  layers[1].thickness = tank.outerThickness;
  return layers;
}

WallConduction conductionOf(const Tank& tank) {
  return buildWallConduction(buildWallMesh(layersOf(tank)), tank.diameter, 1.0, 10.0);
}

WallTemperatures wallProfile(double inner, double perNode) {
  WallTemperatures wall{};
  for (int i = 0; i < kWallNodes; ++i) wall[i] = inner + perNode * i;
  return wall;
}

// ---- Mesh ----

TEST(WallMesh, FollowsTheGeometricLayersNodeByNode) {
  for (const Tank& tank : {kBankTank, kVehicleTank}) {
    const WallMesh mesh = buildWallMesh(layersOf(tank));
    EXPECT_EQ(mesh.nodes, 150);
    const ReferenceMesh reference = referenceMesh(tank.innerThickness, tank.outerThickness);
    const auto& x = mesh.position;
    const double l1 = tank.innerThickness, l2 = tank.outerThickness;
    const double q1 = std::pow(2.0, 1.0 / 49.0), q2 = std::pow(2.0, 1.0 / 99.0);
    const double w1 = l1 * (1.0 - q1) / (1.0 - std::pow(q1, 50));
    const double w2 = l2 * (1.0 - q2) / (1.0 - std::pow(q2, 100));
    EXPECT_EQ(x[0], 0.0);
    for (int i = 1; i < kWallNodes; ++i) {
      EXPECT_GT(x[i], x[i - 1]) << "node " << i + 1;
      EXPECT_NEAR(x[i], reference.x[i + 1], 1e-15) << "node " << i + 1;
    }
    // Layer 1: cells w1, w1·q1, ... w1·q1^49 = 2·w1 sum to L1; its 49 increments place nodes 2 to 50, so
    // node 50 lies the last cell, twice the first, short of L1.
    EXPECT_NEAR(x[1] - x[0], w1, 1e-15);
    for (int i = 2; i < 50; ++i) EXPECT_NEAR((x[i] - x[i - 1]) / (x[i - 1] - x[i - 2]), q1, 1e-9) << i + 1;
    EXPECT_NEAR(l1 - x[49], 2.0 * w1, 1e-15);
    // Layer 2 starts with its first width, uses it twice, then grows by q2: it spans L2 − w2.
    EXPECT_NEAR(x[50] - x[49], w2, 1e-15);
    EXPECT_NEAR(x[51] - x[50], x[50] - x[49], 1e-16);
    for (int i = 52; i < kWallNodes; ++i)
      EXPECT_NEAR((x[i] - x[i - 1]) / (x[i - 1] - x[i - 2]), q2, 1e-9) << i + 1;
    EXPECT_NEAR(x[149] - x[49], l2 - w2, 1e-15);
    EXPECT_NEAR(x[149], l1 + l2 - 2.0 * w1 - w2, 1e-15);  // slightly below the summed thickness
    EXPECT_LT(x[149], l1 + l2);
    for (int i = 0; i < kWallNodes; ++i) {
      EXPECT_EQ(mesh.heatCapacity[i], i < 50 ? 945.0 * 2100.0 : 1494.0 * 1120.0) << "node " << i + 1;
      EXPECT_EQ(mesh.conductivity[i], 0.5) << "node " << i + 1;
    }
  }
}

// ---- The step against the reference ----

struct StepCase {
  const char* name;
  Tank tank;
  TankThermalInput input;
  WallTemperatures wall;
};

std::vector<StepCase> stepCases() {
  const PropertyTables& t = committedTables();
  std::vector<StepCase> cases;
  {  // An HP bank that gave 0.05 kg to the dispenser.
    const double rho = densityAt(t, 90e6, 293.15);
    const double out = 0.05, volume = 0.25;
    cases.push_back({"HP bank dispensing",
                     kBankTank,
                     {rho - out / volume, rho, 293.15, internalEnergyAt(t, 90e6, 293.15),
                      -out * enthalpyAt(t, 90e6, 293.15), 80.0, kBankInnerArea, volume, 293.15},
                     wallProfile(293.15, 0.0)});
  }
  {  // An LP bank fed with warm gas, its wall still carrying an earlier profile.
    const double rho = densityAt(t, 10e6, 280.0);
    const double in = 0.02, volume = 0.8;
    cases.push_back({"LP bank fed",
                     kBankTank,
                     {rho + in / volume, rho, 280.0, internalEnergyAt(t, 10e6, 280.0),
                      in * enthalpyAt(t, 40e6, 350.0), 35.0, kBankInnerArea, volume, 300.0},
                     wallProfile(276.0, 0.05)});
  }
  {  // A closed bank whose gas is warmer than its wall.
    const double rho = 20.0;
    const double p = pressureAt(t, rho, 320.0);
    cases.push_back({"closed bank, warm gas",
                     kBankTank,
                     {rho, rho, 320.0, internalEnergyAt(t, p, 320.0), 0.0, 120.0, kBankInnerArea, 0.4, 290.0},
                     wallProfile(290.0, 0.0)});
  }
  {  // A vehicle tank taking precooled gas.
    const double volume = 5.0 / 40.29, previous = 8.0, gain = 0.03;
    const double p = pressureAt(t, previous, 300.0);
    const double rho = previous + gain / volume;
    cases.push_back({"vehicle filling",
                     kVehicleTank,
                     {rho, previous, 300.0, internalEnergyAt(t, p, 300.0),
                      (rho - previous) * volume * enthalpyAt(t, 40e6, 233.15), 600.0, 1.25, volume, 293.15},
                     wallProfile(301.0, -0.04)});
  }
  {  // A closed vehicle tank colder than its wall.
    const double volume = 4.0 / 24.02, rho = 15.0;
    const double p = pressureAt(t, rho, 260.0);
    cases.push_back({"closed vehicle, cold gas",
                     kVehicleTank,
                     {rho, rho, 260.0, internalEnergyAt(t, p, 260.0), 0.0, 250.0, 1.0, volume, 293.15},
                     wallProfile(290.0, 0.0)});
  }
  return cases;
}

TEST(TankThermalStep, MatchesAFreshConductionSolvePerTrial) {
  const PropertyTables& t = committedTables();
  for (const StepCase& c : stepCases()) {
    const WallConduction conduction = conductionOf(c.tank);
    WallTemperatures wall = c.wall;
    const TankThermalResult result = advanceTankThermalState(t, conduction, c.input, wall);
    const ReferenceResult expected = referenceStep(t, c.tank, c.input, c.wall);
    EXPECT_NEAR(result.temperature, expected.temperature, 1e-9) << c.name;
    EXPECT_NEAR(result.pressure, expected.pressure, 1e-9 * expected.pressure) << c.name;
    EXPECT_NEAR(result.internalEnergy, expected.internalEnergy, 1e-9 * std::fabs(expected.internalEnergy))
        << c.name;
    EXPECT_NEAR(result.evaluations, expected.evaluations, 1) << c.name;
    EXPECT_LE(result.evaluations, 100) << c.name;
    for (int i = 0; i < kWallNodes; ++i)
      EXPECT_NEAR(wall[i], expected.wall[i], 1e-9) << c.name << ", node " << i + 1;
    EXPECT_NE(wall, c.wall) << c.name;  // the wall did take part
  }
}

TEST(TankThermalStep, VehicleStepCarriesTheHoseEnthalpyOfTheMassGained) {
  const PropertyTables& t = committedTables();
  FilledTank vehicle;
  vehicle.volume = 5.0 / 40.29;
  vehicle.innerArea = 1.25;
  vehicle.previousDensity = 8.0;
  vehicle.density = 8.0 + 0.03 / vehicle.volume;
  vehicle.temperature = 300.0;
  vehicle.pressure = pressureAt(t, 8.0, 300.0);
  vehicle.internalEnergy = internalEnergyAt(t, vehicle.pressure, 300.0);
  vehicle.wallTemperature = wallProfile(301.0, -0.04);
  const double hoseEnthalpy = enthalpyAt(t, 40e6, 233.15);
  const TankThermalInput input{vehicle.density,
                               vehicle.previousDensity,
                               vehicle.temperature,
                               vehicle.internalEnergy,
                               (vehicle.density - 8.0) * vehicle.volume * hoseEnthalpy,
                               600.0,
                               vehicle.innerArea,
                               vehicle.volume,
                               293.15};
  const ReferenceResult expected = referenceStep(t, kVehicleTank, input, vehicle.wallTemperature);

  advanceFilledTankThermalState(t, conductionOf(kVehicleTank), vehicle, 600.0, hoseEnthalpy, 293.15);
  EXPECT_NEAR(vehicle.temperature, expected.temperature, 1e-9);
  EXPECT_NEAR(vehicle.pressure, expected.pressure, 1e-9 * expected.pressure);
  EXPECT_NEAR(vehicle.internalEnergy, expected.internalEnergy, 1e-9 * std::fabs(expected.internalEnergy));
  for (int i = 0; i < kWallNodes; ++i)
    EXPECT_NEAR(vehicle.wallTemperature[i], expected.wall[i], 1e-9) << i + 1;
}

// ---- Behaviour of the step ----

TEST(TankThermalStep, ATankAtRestAtAmbientTemperatureKeepsItsState) {
  const PropertyTables& t = committedTables();
  struct Case {
    Tank tank;
    double density, temperature, area, volume;
  };
  const std::vector<Case> cases = {
      {kBankTank, densityAt(t, 20e6, 293.15), 293.15, kBankInnerArea, 0.8},
      {kBankTank, densityAt(t, 90e6, 303.15), 303.15, kBankInnerArea, 0.25},
      {kVehicleTank, 2.0, 288.15, 1.25, 5.0 / 40.29},
      {kVehicleTank, 30.0, 253.15, 1.0, 4.0 / 31.7},
  };
  for (const Case& c : cases) {
    const double pressure = pressureAt(t, c.density, c.temperature);
    const TankThermalInput input{
        c.density, c.density, c.temperature, internalEnergyAt(t, pressure, c.temperature), 0.0, 150.0,
        c.area,    c.volume,  c.temperature};
    WallTemperatures wall = wallProfile(c.temperature, 0.0);
    const TankThermalResult result = advanceTankThermalState(t, conductionOf(c.tank), input, wall);
    EXPECT_NEAR(result.temperature, c.temperature, 1e-6) << c.density;
    EXPECT_NEAR(result.pressure, pressure, 1e-8 * pressure) << c.density;
    for (int i = 0; i < kWallNodes; ++i)
      EXPECT_NEAR(wall[i], c.temperature, 1e-6) << c.density << ", node " << i + 1;
  }
}

// The flow energy that closes the balance exactly at the trial temperature `trial`.
double closingFlowEnergy(const PropertyTables& t, const Tank& tank, const TankThermalInput& in,
                         const WallTemperatures& oldWall, double trial) {
  const WallTemperatures wall =
      referenceConduction(referenceMesh(tank.innerThickness, tank.outerThickness), tank.diameter, 1.0,
                          in.heatTransferCoefficient, trial, in.ambientTemperature, oldWall);
  const double u = internalEnergyAt(t, pressureAt(t, in.density, trial), trial);
  return in.heatTransferCoefficient * (trial - wall[0]) * in.innerArea +
         (u * in.density - in.internalEnergy * in.previousDensity) * in.volume;
}

TEST(TankThermalStep, FirstTrialsLieTenKelvinAboveThenBelowTheStartTemperature) {
  const PropertyTables& t = committedTables();
  for (const StepCase& c : stepCases()) {
    struct Closing {
      double offset;
      int evaluations;
    };
    for (const Closing closing : {Closing{10.0, 1}, Closing{-10.0, 2}}) {
      TankThermalInput input = c.input;
      const double trial = input.temperature + closing.offset;
      input.flowEnergy = closingFlowEnergy(t, c.tank, input, c.wall, trial);
      WallTemperatures wall = c.wall;
      const TankThermalResult result = advanceTankThermalState(t, conductionOf(c.tank), input, wall);
      EXPECT_EQ(result.evaluations, closing.evaluations) << c.name << ", closing at " << trial;
      EXPECT_EQ(result.temperature, trial) << c.name;
      EXPECT_EQ(result.pressure, pressureAt(t, input.density, trial)) << c.name;
      const WallTemperatures expected =
          referenceConduction(referenceMesh(c.tank.innerThickness, c.tank.outerThickness), c.tank.diameter,
                              1.0, input.heatTransferCoefficient, trial, input.ambientTemperature, c.wall);
      for (int i = 0; i < kWallNodes; ++i)
        EXPECT_NEAR(wall[i], expected[i], 1e-9) << c.name << ", node " << i + 1;
    }
  }
}

TEST(TankThermalStep, AClosedTankGivesTheWallWhatItsGasLoses) {
  const PropertyTables& t = committedTables();
  for (const StepCase& c : stepCases()) {
    if (c.input.flowEnergy != 0.0) continue;
    WallTemperatures wall = c.wall;
    const TankThermalResult result = advanceTankThermalState(t, conductionOf(c.tank), c.input, wall);
    const double heatToWall =
        c.input.heatTransferCoefficient * (result.temperature - wall[0]) * c.input.innerArea;
    const double gasChange =
        (result.internalEnergy * c.input.density - c.input.internalEnergy * c.input.previousDensity) *
        c.input.volume;
    EXPECT_GT(std::fabs(heatToWall), 1000.0) << c.name;  // a real exchange, J
    EXPECT_NEAR(heatToWall, -gasChange, 0.05) << c.name;
  }
}

// Tables on which the residual depends only on the trial temperature: pressure constant, internal
// energy the same in every row, with the column values given.
std::unique_ptr<PropertyTables> temperatureOnlyTables(double (*energyAt)(double kelvin)) {
  auto t = std::make_unique<PropertyTables>();
  TableRow energy{}, pressure{};
  for (int c = 1; c < kTableColumns; ++c) {
    const double kelvin = c <= 21 ? 190.0 + 10.0 * c : 500.0;
    energy[c] = energyAt(kelvin);
    pressure[c] = 1e6;
  }
  t->Darray.assign(1001, energy);
  t->Earray.assign(1001, energy);
  t->Parray.assign(651, pressure);
  return t;
}

TEST(TankThermalStep, StopsWhenTwoTrialsGiveTheSameResidual) {
  // Internal energy independent of temperature and no heat exchange: the residual is the same at every
  // trial, so the step ends after the two first trials, on the latest.
  const auto t = temperatureOnlyTables([](double) { return 5.0; });
  const TankThermalInput input{1.0, 1.0, 300.0, 0.0, 0.0, 0.0, kBankInnerArea, 1.0, 293.15};
  WallTemperatures wall = wallProfile(293.15, 0.0);
  const TankThermalResult result = advanceTankThermalState(*t, conductionOf(kBankTank), input, wall);
  EXPECT_EQ(result.evaluations, 2);
  EXPECT_EQ(result.temperature, 290.0);
  EXPECT_EQ(result.internalEnergy, 5.0);
}

TEST(TankThermalStep, ABalanceThatCannotCloseEndsAfterOneHundredEvaluations) {
  // u(T) = |T − 300 K| + 1 J/kg with nothing else moving: the residual −u(T) has no zero, and the secant
  // trials settle on a cycle around 300 K instead of converging.
  const auto t = temperatureOnlyTables([](double kelvin) { return std::fabs(kelvin - 300.0) + 1.0; });
  const TankThermalInput input{1.0, 1.0, 303.0, 0.0, 0.0, 0.0, kBankInnerArea, 1.0, 293.15};
  WallTemperatures wall = wallProfile(293.15, 0.0);
  const TankThermalResult result = advanceTankThermalState(*t, conductionOf(kBankTank), input, wall);
  EXPECT_EQ(result.evaluations, 100);
  EXPECT_GT(result.temperature, 290.0);
  EXPECT_LT(result.temperature, 310.0);
  // The latest trial is kept, with its own internal energy.
  EXPECT_NEAR(result.internalEnergy, std::fabs(result.temperature - 300.0) + 1.0, 1e-12);
}

// ---- Several banks stepped together ----

bool sameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

struct BankStart {
  TankThermalInput input;
  WallTemperatures wall;
};

// Banks in random states: pressures, gas and wall temperatures, wall profiles, flows in and out and
// gas-side coefficients all differ. Every third bank closes its balance at the first trial and every
// fifth at the second, so their iterations stop before the others'.
std::vector<BankStart> randomBanks(int count, unsigned seed) {
  const PropertyTables& t = committedTables();
  std::mt19937 random(seed);
  const auto uniform = [&](double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
  };
  const double volumes[] = {0.25, 0.4, 0.8};  // m³
  std::vector<BankStart> banks;
  for (int k = 0; k < count; ++k) {
    const double pressure = uniform(1e6, 90e6), temperature = uniform(250.0, 330.0);
    const double volume = volumes[k % 3], mass = uniform(-0.05, 0.05);  // m³, kg gained this step
    const double previous = densityAt(t, pressure, temperature);
    const double enthalpy = mass > 0.0 ? enthalpyAt(t, uniform(20e6, 90e6), uniform(290.0, 360.0))
                                       : enthalpyAt(t, pressure, temperature);
    BankStart bank{
        {previous + mass / volume, previous, temperature, internalEnergyAt(t, pressure, temperature),
         mass * enthalpy, uniform(5.0, 150.0), kBankInnerArea, volume, uniform(280.0, 305.0)},
        wallProfile(uniform(270.0, 320.0), uniform(-0.1, 0.1))};
    for (double& node : bank.wall) node += uniform(-0.5, 0.5);
    if (k % 3 == 0 || k % 5 == 0) {
      const double offset = k % 3 == 0 ? 10.0 : -10.0;
      bank.input.flowEnergy =
          closingFlowEnergy(t, kBankTank, bank.input, bank.wall, bank.input.temperature + offset);
    }
    banks.push_back(bank);
  }
  return banks;
}

// A wall of three layers of other materials and node counts than the station's.
constexpr std::array<WallLayer, 3> kThreeLayers = {{
    {0.004, 2700.0, 900.0, 167.0, 7},
    {0.015, 1500.0, 1494.0, 1.0, 20},
    {0.002, 7800.0, 500.0, 45.0, 9},
}};

// Steps banks in random states together and alone, twice, on walls of `conduction`, in the groups and
// sweeps of `isa`: groups of one tank to a few more than the widest group holds, padded by every count
// of lanes an instruction can leave unused.
void expectBatchMatchesOwnSteps(const WallConduction& conduction, const std::string& wallName, SweepIsa isa) {
  const PropertyTables& t = committedTables();
  const std::vector<int> counts = {1, 2, 3, 5, 7, 8, 9, 11, 16, 19, 23, 25, 29, 49};
  for (const int count : counts) {
    const std::vector<BankStart> banks = randomBanks(count, 1000u + count);
    TankThermalBatch batch;
    reserveTankThermalBatch(batch, count, conduction.nodes, isa);
    std::vector<WallTemperatures> ownWalls(count);
    for (int k = 0; k < count; ++k) {
      ownWalls[k] = banks[k].wall;
      batch.inputs[k] = banks[k].input;
      setWall(batch, k, banks[k].wall);
    }
    // Two steps: the second starts from the walls the first has written.
    for (int step = 1; step <= 2; ++step) {
      advanceTankThermalStates(t, conduction, batch);
      int fewest = 100, most = 0;
      for (int k = 0; k < count; ++k) {
        const TankThermalResult own = advanceTankThermalState(t, conduction, banks[k].input, ownWalls[k]);
        const TankThermalResult& together = batch.results[k];
        const std::string where = wallName + ", " + std::string(sweepIsaName(isa)) + ", " +
                                  std::to_string(count) + " banks, step " + std::to_string(step) + ", bank " +
                                  std::to_string(k);
        EXPECT_TRUE(sameBits(together.temperature, own.temperature)) << where;
        EXPECT_TRUE(sameBits(together.pressure, own.pressure)) << where;
        EXPECT_TRUE(sameBits(together.internalEnergy, own.internalEnergy)) << where;
        EXPECT_EQ(together.evaluations, own.evaluations) << where;
        const WallTemperatures wall = wallOf(batch, k);
        for (int i = 0; i < conduction.nodes; ++i)
          EXPECT_TRUE(sameBits(wall[i], ownWalls[k][i])) << where << ", node " << i + 1;
        EXPECT_NE(wall[conduction.nodes - 1], banks[k].wall[conduction.nodes - 1]) << where;
        fewest = std::min(fewest, own.evaluations);
        most = std::max(most, own.evaluations);
      }
      // Banks that stop early share the batch with banks that iterate on.
      if (step == 1 && count >= 2 && wallName == "station wall") {
        EXPECT_LT(fewest, most) << count << " banks";
      }
    }
  }
}

TEST(TankThermalBatch, EveryBankEndsBitForBitAsInItsOwnStepWithEverySweepThisProcessorRuns) {
  for (const SweepIsa isa : kSweepIsas) {
    if (!sweepIsaAvailable(isa)) continue;
    expectBatchMatchesOwnSteps(conductionOf(kBankTank), "station wall", isa);
    expectBatchMatchesOwnSteps(buildWallConduction(buildWallMesh(kThreeLayers), 0.3, 1.0, 6.0),
                               "three layers", isa);
  }
}

TEST(TankThermalBatch, AGroupHoldsAtMostItsLanesAndPadsToWholeInstructions) {
  for (const SweepIsa isa : kSweepIsas) {
    for (const int count : {1, 7, 24, 25, 100}) {
      TankThermalBatch batch;
      reserveTankThermalBatch(batch, count, 10, isa);
      int tanks = 0;
      for (const TankWallGroup& group : batch.groups) {
        EXPECT_LE(group.lanes, batchLanesOf(isa)) << sweepIsaName(isa) << ", " << count;
        EXPECT_EQ(group.firstTank, tanks);
        tanks += group.lanes;
      }
      EXPECT_EQ(tanks, count);
      for (const TankWallGroup& group : batch.groups) {
        const int stride = batch.places[group.firstTank].stride;
        EXPECT_EQ(stride % sweepWidthOf(isa), 0);
        EXPECT_LT(stride - group.lanes, sweepWidthOf(isa));
        // Every lane of the group, padding included, lies inside the walls reserved.
        EXPECT_LE(group.offset + 10u * stride, batch.walls.size()) << sweepIsaName(isa) << ", " << count;
      }
    }
  }
}

TEST(SweepIsa, NamesReadBackAndSse2IsEverywhere) {
  for (const SweepIsa isa : kSweepIsas) EXPECT_EQ(sweepIsaFromName(sweepIsaName(isa)), isa);
  EXPECT_FALSE(sweepIsaFromName("avx"));
  EXPECT_TRUE(sweepIsaAvailable(SweepIsa::sse2));
  EXPECT_TRUE(sweepIsaAvailable(processSweepIsa()));
}

// ---- Walls of other layers ----

TEST(WallMesh, PlacesEveryLayerByTheRuleOfTheStationsTwo) {
  const WallMesh mesh = buildWallMesh(kThreeLayers);
  ASSERT_EQ(mesh.nodes, 36);
  const auto& x = mesh.position;
  int first = 0;
  double span = 0.0;  // what the layers' nodes span: the first its thickness less its last cell, the
                      // others theirs less one first width
  for (std::size_t k = 0; k < kThreeLayers.size(); ++k) {
    const WallLayer& layer = kThreeLayers[k];
    const double q = std::pow(2.0, 1.0 / (layer.nodes - 1));
    const double w = layer.thickness * (1.0 - q) / (1.0 - std::pow(q, layer.nodes));
    const int last = first + layer.nodes - 1;
    if (k == 0) {
      EXPECT_EQ(x[0], 0.0);
      EXPECT_NEAR(x[1] - x[0], w, 1e-15);
      span += layer.thickness - 2.0 * w;
    } else {
      // A later layer starts one first width beyond the layer before and takes it twice.
      EXPECT_NEAR(x[first] - x[first - 1], w, 1e-15) << "layer " << k + 1;
      EXPECT_NEAR(x[first + 1] - x[first], w, 1e-15) << "layer " << k + 1;
      span += layer.thickness - w;
    }
    for (int i = first + 2; i <= last; ++i)
      EXPECT_NEAR((x[i] - x[i - 1]) / (x[i - 1] - x[i - 2]), q, 1e-9) << "node " << i + 1;
    for (int i = first; i <= last; ++i) {
      EXPECT_EQ(mesh.heatCapacity[i], layer.density * layer.heatCapacity) << "node " << i + 1;
      EXPECT_EQ(mesh.conductivity[i], layer.conductivity) << "node " << i + 1;
    }
    EXPECT_NEAR(x[last], span, 1e-15) << "layer " << k + 1;
    first = last + 1;
  }
}

// Gas held at one temperature for a long time in a tank of ambient air outside: the wall settles on the
// steady conduction through its layers in series, so the heat taken from the gas equals the heat the
// outer surface gives the air and both follow the cylinders' resistances.
TEST(WallConduction, SettlesOnTheSteadyFluxThroughLayersInSeries) {
  struct Case {
    const char* name;
    std::vector<WallLayer> layers;
    double outerHeatTransfer;  // W/(m²·K)
  };
  const std::vector<Case> cases = {
      {"station vehicle wall", {kVehicleWallLayers.begin(), kVehicleWallLayers.end()}, 10.0},
      {"three layers", {kThreeLayers.begin(), kThreeLayers.end()}, 6.0},
      {"insulating liner, conducting shell",
       {{0.01, 1000.0, 1000.0, 0.2, 30}, {0.01, 8000.0, 500.0, 40.0, 30}},
       25.0},
  };
  constexpr double diameter = 0.36, gas = 350.0, ambient = 290.0, h = 300.0;  // m, K, K, W/(m²·K)
  for (const Case& c : cases) {
    const WallMesh mesh = buildWallMesh(c.layers);
    const WallConduction conduction = buildWallConduction(mesh, diameter, 1e6, c.outerHeatTransfer);
    WallTemperatures wall{};
    wall.fill(ambient);
    // The inner node against the gas; each step a fresh solve of the wall alone.
    for (int step = 0; step < 50; ++step) {
      const WallTemperatures reference = wall;
      double next = 0.0;
      std::array<double, kMostWallNodes> g{};
      for (int i = mesh.nodes - 1; i >= 1; --i) {
        double r = conduction.capacity[i] * reference[i];
        if (i == mesh.nodes - 1) r += conduction.outerBoundary * ambient;
        g[i] = r * conduction.inversePivot[i] - conduction.eastOverPivot[i] * next;
        next = g[i];
      }
      const double pivot = conduction.innerPivot + h * diameter;
      wall[0] =
          (conduction.capacity[0] * reference[0] - conduction.east[0] * g[1] + h * diameter * gas) / pivot;
      for (int i = 1; i < mesh.nodes; ++i) wall[i] = g[i] - conduction.inward[i] * wall[i - 1];
    }
    // Per metre of length: q = ΔT / (1/(h·π·d) + Σ ln(d_out/d_in)/(2π·k) + 1/(h_out·π·d_outer)), with each
    // layer spanning the nodes the mesh gives it (the cell east of a node has that node's material).
    double resistance = 1.0 / (h * std::numbers::pi * diameter);
    for (int i = 0; i + 1 < mesh.nodes; ++i)
      resistance += std::log((diameter + 2.0 * mesh.position[i + 1]) / (diameter + 2.0 * mesh.position[i])) /
                    (2.0 * std::numbers::pi * mesh.conductivity[i]);
    const double outerDiameter = diameter + 2.0 * mesh.position[mesh.nodes - 1];
    resistance += 1.0 / (c.outerHeatTransfer * std::numbers::pi * outerDiameter);
    const double flux = (gas - ambient) / resistance;  // W/m
    const double intoWall = h * std::numbers::pi * diameter * (gas - wall[0]);
    const double toAir =
        c.outerHeatTransfer * std::numbers::pi * outerDiameter * (wall[mesh.nodes - 1] - ambient);
    EXPECT_NEAR(intoWall, flux, 1e-3 * flux) << c.name;
    EXPECT_NEAR(toAir, flux, 1e-3 * flux) << c.name;
  }
}

}  // namespace
}  // namespace h2station

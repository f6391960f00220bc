// Filled tanks stepped together: each tank of a batch ends every step bit for bit as advanceFilledTank
// leaves it alone, however many tanks the step takes and whichever they are.
#include "physics/filled_tank.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "physics/property_lookups.h"
#include "support/test_station.h"

namespace h2station {
namespace {

bool sameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// A vehicle tank part way through a fill: its gas, its wall warmer inside, and the hose's gas.
struct Filling {
  VehicleTank tank;
  TankInflow inflow;
};

std::vector<Filling> randomFillings(int count, int nodes, unsigned seed) {
  const PropertyTables& t = testing::committedProperties().tables;
  std::mt19937 random(seed);
  const auto uniform = [&](double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
  };
  std::vector<Filling> fillings;
  for (int k = 0; k < count; ++k) {
    Filling f;
    VehicleTank& v = f.tank;
    v.capacity = uniform(2.0, 8.0);
    v.fullDensity = 40.29;
    v.volume = v.capacity / v.fullDensity;
    v.innerArea = v.capacity * 0.25;
    v.temperature = uniform(280.0, 340.0);
    v.pressure = uniform(2e6, 70e6);
    v.density = densityAt(t, v.pressure, v.temperature);
    v.previousDensity = v.density;
    v.mass = v.density * v.volume;
    v.internalEnergy = internalEnergyAt(t, v.pressure, v.temperature);
    for (int i = 0; i < nodes; ++i) v.wallTemperature[i] = v.temperature - 0.2 * i + uniform(-0.5, 0.5);
    const double hose = v.pressure + uniform(0.5e6, 5e6), precool = uniform(233.15, 260.0);
    const double hoseDensity = densityAt(t, hose, precool);
    f.inflow = {uniform(0.0, 0.06), uniform(0.0, 0.06),
                hose / hoseDensity + internalEnergyAt(t, hose, precool), hoseDensity, 1.2e-5};
    fillings.push_back(f);
  }
  return fillings;
}

void expectSameTank(const VehicleTank& together, const VehicleTank& alone, int nodes,
                    const std::string& where) {
  for (const auto& [name, a, b] :
       {std::tuple{"temperature", together.temperature, alone.temperature},
        std::tuple{"pressure", together.pressure, alone.pressure},
        std::tuple{"internal energy", together.internalEnergy, alone.internalEnergy},
        std::tuple{"mass", together.mass, alone.mass}, std::tuple{"density", together.density, alone.density},
        std::tuple{"previous pressure", together.previousPressure, alone.previousPressure}})
    EXPECT_TRUE(sameBits(a, b)) << where << ": " << name << " " << a << " against " << b;
  for (int i = 0; i < nodes; ++i)
    EXPECT_TRUE(sameBits(together.wallTemperature[i], alone.wallTemperature[i]))
        << where << ", wall node " << i + 1;
}

TEST(FilledTankBatch, EveryTankEndsBitForBitAsItsOwnStepWhicheverTanksAStepTakes) {
  const HydrogenProperties& properties = testing::committedProperties();
  const WallConduction conduction =
      buildWallConduction(buildWallMesh(kVehicleWallLayers), 0.4, 1.0, kWallOuterHeatTransfer);
  const FillHeatTransfer shape;
  constexpr int kTanks = 14;  // two groups when all of them step
  std::vector<Filling> together = randomFillings(kTanks, conduction.nodes, 7u);
  std::vector<Filling> alone = together;
  FilledTankBatch batch;
  reserveFilledTankBatch(batch, kTanks, conduction.nodes);
  // Each step takes other tanks, so the lanes and their walls move between steps.
  const std::vector<std::vector<int>> steps = {
      {0, 1, 2, 3},           {2}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, {13, 4, 7}, {}, {5, 6},
      {1, 3, 5, 7, 9, 11, 13}};
  for (std::size_t step = 0; step < steps.size(); ++step) {
    for (const int k : steps[step]) addFilledTank(batch, together[k].tank, together[k].inflow);
    advanceFilledTanks(properties, conduction, shape, batch, 1.0, 293.15);
    for (const int k : steps[step])
      advanceFilledTank(properties, conduction, shape, alone[k].tank, alone[k].inflow, 1.0, 293.15);
    EXPECT_TRUE(batch.tanks.empty());
    for (int k = 0; k < kTanks; ++k)
      expectSameTank(together[k].tank, alone[k].tank, conduction.nodes,
                     "step " + std::to_string(step + 1) + ", tank " + std::to_string(k));
  }
  // A tank that stepped moved on; one that did not kept its state.
  EXPECT_NE(together[13].tank.mass, randomFillings(kTanks, conduction.nodes, 7u)[13].tank.mass);
  EXPECT_EQ(together[12].tank.temperature, alone[12].tank.temperature);
}

}  // namespace
}  // namespace h2station

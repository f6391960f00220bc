// The thermal step shared by every tank: a lumped gas volume inside a two-layer cylindrical wall.
// Once per step, after the tank's mass has moved, a secant iteration on the gas temperature finds
// where the energy balance closes, with an implicit conduction solve through the wall.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "physics/property_tables.h"

namespace h2station {

inline constexpr int kWallNodes = 150;                    // nodes 1..150; node 1 is the inner surface
inline constexpr int kInnerLayerNodes = 50;               // nodes 1..50 are the liner, 51..150 the shell
using WallTemperatures = std::array<double, kWallNodes>;  // K, index 0 holds node 1

inline constexpr double kBankInnerLayerThickness = 0.03;       // m
inline constexpr double kBankOuterLayerThickness = 0.03;       // m
inline constexpr double kVehicleInnerLayerThickness = 0.0038;  // m
inline constexpr double kVehicleOuterLayerThickness = 0.024;   // m
inline constexpr double kBankInnerArea = 5.254313713128929;    // m², the same for every bank
inline constexpr double kWallOuterHeatTransfer = 10.0;         // W/(m²·K), outer surface to the air

// Node positions and materials of a wall, built from its two layer thicknesses.
struct WallMesh {
  std::array<double, kWallNodes> position{};      // X, m from the inner surface
  std::array<double, kWallNodes> heatCapacity{};  // Cv, J/(m³·K)
  std::array<double, kWallNodes> conductivity{};  // K, W/(m·K)
};

// The conduction system of one wall type, inner diameter and time step, eliminated once from the
// outer surface inwards. The gas-side coefficient and the trial gas temperature enter only the inner
// node, so every tank's step reuses this elimination.
struct WallConduction {
  double innerDiameter = 0.0;                 // m
  double timeStep = 0.0;                      // s
  std::array<double, kWallNodes> west{};      // aW
  std::array<double, kWallNodes> east{};      // aE
  std::array<double, kWallNodes> diagonal{};  // b, without the inner boundary term at node 1
  std::array<double, kWallNodes> capacity{};  // cW + cE
  double outerBoundary = 0.0;                 // 10·dO, already in the diagonal of node 150
  // Elimination from node 150 inwards: T(i) = G(i) − inward(i)·T(i−1), G from the right-hand side.
  std::array<double, kWallNodes> inward{};
  std::array<double, kWallNodes> inversePivot{};
  std::array<double, kWallNodes> eastOverPivot{};
  double innerPivot = 0.0;  // pivot of node 1 without the inner boundary term
};

// The nodes of a wall of two layers, each stretched so its last cell is twice its first. Built once per
// wall type at the set-up of the day.
WallMesh buildWallMesh(double innerLayerThickness, double outerLayerThickness);

// The conduction system of a wall mesh for a tank of `innerDiameter` and the day's time step.
WallConduction buildWallConduction(const WallMesh& mesh, double innerDiameter, double timeStep);

// What one tank brings to its thermal step.
struct TankThermalInput {
  double density;                  // kg/m³ after this step's mass balance
  double previousDensity;          // kg/m³ with which the last thermal step ended
  double temperature;              // K at the start of the step
  double internalEnergy;           // J/kg at the start of the step
  double flowEnergy;               // J carried into the tank by this step's flows (in − out)
  double heatTransferCoefficient;  // W/(m²·K), gas side
  double innerArea;                // m²
  double volume;                   // m³
  double ambientTemperature;       // K
};

struct TankThermalResult {
  double temperature;     // K
  double pressure;        // Pa
  double internalEnergy;  // J/kg
  int evaluations;        // residual evaluations of the secant iteration
};

// Finds the gas temperature that closes the energy balance, with its table pressure and internal
// energy, and advances `wall` to the conduction result of the last evaluated trial. The iteration stops
// after at most 100 evaluations, or when two trials give equal residuals, keeping the latest trial.
TankThermalResult advanceTankThermalState(const PropertyTables& tables, const WallConduction& conduction,
                                          const TankThermalInput& input, WallTemperatures& wall);

// The thermal steps of several tanks of one wall type, taken together, with the tanks' walls. Each tank's
// step is the one-tank step, operation for operation, so its results are bit for bit those of
// advanceTankThermalState. The tanks go in groups of at most kBatchLanes whose wall sweeps run node by
// node over the whole group, two lanes to an instruction, and whose secant iterations run side by side,
// a tank leaving once its own has stopped.
inline constexpr int kBatchLanes = 12;  // one group sweeps faster per tank than two smaller ones
inline constexpr int kSweepWidth = 2;   // lanes to one sweep instruction: the SSE2 of every x86-64

// Where the walls of a group of tanks lie: node i of the group's lane l at offset + i·stride + l, the
// stride being the group's lane count rounded up to whole sweep instructions. A lane without a tank
// stays at zero.
struct TankWallGroup {
  int firstTank = 0;
  int lanes = 0;
  std::size_t offset = 0;
};

// Where the wall of one tank lies: node i at start + i·stride.
struct TankWallPlace {
  std::size_t start = 0;
  int stride = 0;
};

struct TankThermalBatch {
  std::vector<TankThermalInput> inputs;    // [tank], filled by the caller before each call
  std::vector<TankThermalResult> results;  // the step's results
  std::vector<TankWallGroup> groups;
  std::vector<TankWallPlace> places;  // [tank]
  std::vector<double> walls;          // K, every tank's wall, group by group, node-major
  std::vector<double> rhs;            // work space of one group: G of the elimination, node-major
};

// Gives `batch` room for `tanks` tanks and their walls, at zero; the steps then allocate nothing.
void reserveTankThermalBatch(TankThermalBatch& batch, int tanks);

// Wall node `node` (0 for node 1, the inner surface) of tank `tank`.
inline double& wallNode(TankThermalBatch& batch, int tank, int node) {
  const TankWallPlace place = batch.places[tank];
  return batch.walls[place.start + static_cast<std::size_t>(node) * place.stride];
}
inline double wallNode(const TankThermalBatch& batch, int tank, int node) {
  const TankWallPlace place = batch.places[tank];
  return batch.walls[place.start + static_cast<std::size_t>(node) * place.stride];
}
// The whole wall of tank `tank`, copied out and in.
WallTemperatures wallOf(const TankThermalBatch& batch, int tank);
void setWall(TankThermalBatch& batch, int tank, const WallTemperatures& wall);

// Steps every tank of the batch with its input and its wall, into batch.results.
void advanceTankThermalStates(const PropertyTables& tables, const WallConduction& conduction,
                              TankThermalBatch& batch);

// The vehicle being filled (one at a time).
struct VehicleTank {
  double capacity = 0.0;         // kg, nominal hydrogen capacity
  double fullDensity = 0.0;      // kg/m³ of a full tank
  double volume = 0.0;           // m³
  double innerDiameter = 0.0;    // m
  double innerArea = 0.0;        // m²
  double mass = 0.0;             // kg
  double density = 0.0;          // kg/m³ after the latest step
  double previousDensity = 0.0;  // kg/m³ before the latest step
  double temperature = 0.0;      // K
  double pressure = 0.0;         // Pa
  double internalEnergy = 0.0;   // J/kg
  double stateOfCharge = 0.0;    // %, density / fullDensity × 100
  double initialMass = 0.0;      // kg at connection
  double initialPressure = 0.0;  // Pa at connection
  WallTemperatures wallTemperature{};
};

// Runs the thermal step of the vehicle tank with the hose enthalpy carried in by the step's mass gain.
void advanceVehicleThermalState(const PropertyTables& tables, const WallConduction& conduction,
                                VehicleTank& vehicle, double heatTransferCoefficient, double hoseEnthalpy,
                                double ambientTemperature);

}  // namespace h2station

// The thermal step shared by every tank: a lumped gas volume inside a two-layer cylindrical wall.
// Once per step, after the tank's mass has moved, a secant iteration on the gas temperature finds
// where the energy balance closes, with an implicit conduction solve through the wall.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "physics/property_tables.h"
#include "physics/sweep_isa.h"

namespace h2station {

// One layer of a tank wall, its nodes stretched so that its last cell is twice its first.
struct WallLayer {
  double thickness;     // m
  double density;       // kg/m³
  double heatCapacity;  // J/(kg·K)
  double conductivity;  // W/(m·K)
  int nodes;            // at least 2
};

// Every wall of the station has a liner and a shell of these materials.
inline constexpr double kLinerDensity = 945.0;        // kg/m³
inline constexpr double kLinerHeatCapacity = 2100.0;  // J/(kg·K)
inline constexpr double kShellDensity = 1494.0;       // kg/m³
inline constexpr double kShellHeatCapacity = 1120.0;  // J/(kg·K)
inline constexpr double kWallConductivity = 0.5;      // W/(m·K), both layers
inline constexpr int kLinerNodes = 50;
inline constexpr int kShellNodes = 100;

inline constexpr std::array<WallLayer, 2> kBankWallLayers = {{
    {0.03, kLinerDensity, kLinerHeatCapacity, kWallConductivity, kLinerNodes},
    {0.03, kShellDensity, kShellHeatCapacity, kWallConductivity, kShellNodes},
}};
inline constexpr std::array<WallLayer, 2> kVehicleWallLayers = {{
    {0.0038, kLinerDensity, kLinerHeatCapacity, kWallConductivity, kLinerNodes},
    {0.024, kShellDensity, kShellHeatCapacity, kWallConductivity, kShellNodes},
}};

inline constexpr int kWallNodes = kLinerNodes + kShellNodes;  // of the station's walls; node 1 inside
inline constexpr int kMostWallNodes = 1000;                   // of any wall, all its layers together
using WallTemperatures = std::array<double, kMostWallNodes>;  // K, index 0 holds node 1

inline constexpr double kBankInnerArea = 5.254313713128929;  // m², the same for every bank
inline constexpr double kWallOuterHeatTransfer = 10.0;       // W/(m²·K), outer surface to the air

// Node positions and materials of a wall, built from its layers.
struct WallMesh {
  int nodes = 0;
  std::array<double, kMostWallNodes> position{};      // X, m from the inner surface
  std::array<double, kMostWallNodes> heatCapacity{};  // Cv, J/(m³·K)
  std::array<double, kMostWallNodes> conductivity{};  // K, W/(m·K)
};

// The conduction system of one wall type, inner diameter and time step, eliminated once from the
// outer surface inwards. The gas-side coefficient and the trial gas temperature enter only the inner
// node, so every tank's step reuses this elimination.
struct WallConduction {
  int nodes = 0;
  double innerDiameter = 0.0;                     // m
  double timeStep = 0.0;                          // s
  std::array<double, kMostWallNodes> west{};      // aW
  std::array<double, kMostWallNodes> east{};      // aE
  std::array<double, kMostWallNodes> diagonal{};  // b, without the inner boundary term at node 1
  std::array<double, kMostWallNodes> capacity{};  // cW + cE
  double outerBoundary = 0.0;                     // h_out·dO, already in the diagonal of the outer node
  // Elimination from the outer node inwards: T(i) = G(i) − inward(i)·T(i−1), G from the right-hand side.
  std::array<double, kMostWallNodes> inward{};
  std::array<double, kMostWallNodes> inversePivot{};
  std::array<double, kMostWallNodes> eastOverPivot{};
  double innerPivot = 0.0;  // pivot of node 1 without the inner boundary term
};

// The nodes of a wall of `layers`, from the inside out, each layer stretched so that its last cell is
// twice its first. Node 1 sits on the inner surface; every later layer starts one of its first widths
// beyond the last node of the layer before and takes that width once more before it grows, so the wall
// ends slightly short of its summed thickness. The cell east of a node has that node's material. Built
// once per wall type at set-up; the layers hold at most kMostWallNodes nodes, at least 2 each.
WallMesh buildWallMesh(std::span<const WallLayer> layers);

// The conduction system of a wall mesh for a tank of `innerDiameter`, a time step and the coefficient
// `outerHeatTransfer` (W/(m²·K)) from the outer surface to the air.
WallConduction buildWallConduction(const WallMesh& mesh, double innerDiameter, double timeStep,
                                   double outerHeatTransfer);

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
// advanceTankThermalState. The tanks go in groups of at most batchLanesOf(isa) whose wall sweeps run node
// by node over the whole group, sweepWidthOf(isa) lanes to an instruction, and whose secant iterations
// run side by side, a tank leaving once its own has stopped.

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
  int nodes = 0;                           // of every tank's wall
  SweepIsa isa = SweepIsa::sse2;           // of the wall sweeps
  std::vector<TankThermalInput> inputs;    // [tank], filled by the caller before each call
  std::vector<TankThermalResult> results;  // the step's results
  std::vector<TankWallGroup> groups;
  std::vector<TankWallPlace> places;  // [tank]
  std::vector<double> walls;          // K, every tank's wall, group by group, node-major
  std::vector<double> rhs;            // work space of one group: G of the elimination, node-major
};

// Gives `batch` room for `tanks` tanks and their walls of `nodes` nodes, at zero, laid out for all of
// them in the groups of `isa`; the steps then allocate nothing.
void reserveTankThermalBatch(TankThermalBatch& batch, int tanks, int nodes, SweepIsa isa = processSweepIsa());

// Lays the batch out for its first `tanks` tanks, at most as many as it has room for, without
// allocating: the steps that follow step only them. A tank's wall may move: set the walls after it.
void layoutTankThermalBatch(TankThermalBatch& batch, int tanks);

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

// Steps every tank of the batch with its input and its wall, into batch.results. The conduction is that
// of walls of batch.nodes nodes.
void advanceTankThermalStates(const PropertyTables& tables, const WallConduction& conduction,
                              TankThermalBatch& batch);

}  // namespace h2station

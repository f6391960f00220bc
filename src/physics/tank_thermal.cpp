#include "physics/tank_thermal.h"

#include <cmath>

#include "physics/property_lookups.h"

namespace h2station {
namespace {

constexpr int kOuterLayerNodes = kWallNodes - kInnerLayerNodes;
constexpr double kLinerDensity = 945.0;         // kg/m³
constexpr double kLinerSpecificHeat = 2100.0;   // J/(kg·K)
constexpr double kShellDensity = 1494.0;        // kg/m³
constexpr double kShellSpecificHeat = 1120.0;   // J/(kg·K)
constexpr double kWallConductivity = 0.5;       // W/(m·K), both layers
constexpr double kCellStretch = 2.0;            // last cell of a layer over its first
constexpr double kTrialOffset = 10.0;           // K, the first two trials lie this far either side
constexpr double kTemperatureTolerance = 1e-6;  // K
constexpr double kResidualTolerance = 1e-6;     // J
constexpr int kMostEvaluations = 100;

struct LayerGrowth {
  double ratio;       // q
  double firstWidth;  // m
};

LayerGrowth layerGrowth(double thickness, int nodes) {
  const double q = std::pow(kCellStretch, 1.0 / (nodes - 1));
  if (std::fabs(1.0 - q) <= 1e-10) return {q, thickness / nodes};
  return {q, thickness * (1.0 - q) / (1.0 - std::pow(q, nodes))};
}

}  // namespace

WallMesh buildWallMesh(double innerLayerThickness, double outerLayerThickness) {
  WallMesh mesh;
  const LayerGrowth inner = layerGrowth(innerLayerThickness, kInnerLayerNodes);
  const LayerGrowth outer = layerGrowth(outerLayerThickness, kOuterLayerNodes);
  // Node 1 sits on the inner surface; the width restarts at the shell's first width at node 51 and is
  // used once more before it grows, so the two layers end slightly short of their summed thickness.
  double width = inner.firstWidth;
  mesh.position[0] = 0.0;
  for (int i = 1; i < kInnerLayerNodes; ++i) {
    mesh.position[i] = mesh.position[i - 1] + width;
    width *= inner.ratio;
  }
  width = outer.firstWidth;
  mesh.position[kInnerLayerNodes] = mesh.position[kInnerLayerNodes - 1] + width;
  for (int i = kInnerLayerNodes + 1; i < kWallNodes; ++i) {
    mesh.position[i] = mesh.position[i - 1] + width;
    width *= outer.ratio;
  }
  for (int i = 0; i < kWallNodes; ++i) {
    const bool liner = i < kInnerLayerNodes;
    mesh.heatCapacity[i] = liner ? kLinerDensity * kLinerSpecificHeat : kShellDensity * kShellSpecificHeat;
    mesh.conductivity[i] = kWallConductivity;
  }
  return mesh;
}

WallConduction buildWallConduction(const WallMesh& mesh, double innerDiameter, double timeStep) {
  WallConduction c;
  c.innerDiameter = innerDiameter;
  c.timeStep = timeStep;
  const auto& x = mesh.position;
  const double d = innerDiameter;
  for (int i = 0; i < kWallNodes; ++i) {
    const double nodeDiameter = 2.0 * x[i] + d;
    double west = 0.0, westCapacity = 0.0, east = 0.0, eastCapacity = 0.0;
    if (i > 0) {
      const double faceDiameter = x[i] + x[i - 1] + d;
      west = -mesh.conductivity[i - 1] * faceDiameter / (x[i] - x[i - 1]);
      westCapacity = mesh.heatCapacity[i - 1] * (nodeDiameter * nodeDiameter - faceDiameter * faceDiameter) *
                     0.25 / timeStep;
    }
    if (i < kWallNodes - 1) {
      const double faceDiameter = x[i] + x[i + 1] + d;
      east = -mesh.conductivity[i] * faceDiameter / (x[i + 1] - x[i]);
      eastCapacity = mesh.heatCapacity[i] * (faceDiameter * faceDiameter - nodeDiameter * nodeDiameter) *
                     0.25 / timeStep;
    }
    c.west[i] = west;
    c.east[i] = east;
    c.capacity[i] = westCapacity + eastCapacity;
    c.diagonal[i] = -west - east + westCapacity + eastCapacity;
  }
  c.outerBoundary = kWallOuterHeatTransfer * (2.0 * x[kWallNodes - 1] + d);
  c.diagonal[kWallNodes - 1] += c.outerBoundary;
  double next = 0.0;  // inward(i + 1)
  for (int i = kWallNodes - 1; i >= 1; --i) {
    c.inversePivot[i] = 1.0 / (c.diagonal[i] - c.east[i] * next);
    c.inward[i] = c.west[i] * c.inversePivot[i];
    c.eastOverPivot[i] = c.east[i] * c.inversePivot[i];
    next = c.inward[i];
  }
  c.innerPivot = c.diagonal[0] - c.east[0] * c.inward[1];
  return c;
}

TankThermalResult advanceTankThermalState(const PropertyTables& tables, const WallConduction& c,
                                          const TankThermalInput& in, WallTemperatures& wall) {
  // The implicit conduction system, solved from the outer surface inwards: the trial gas temperature
  // enters only the inner node, so the inner surface comes out as innerBase + innerSlope·Tg and each
  // trial needs no solve of its own. Every trial starts from the same start-of-step wall.
  std::array<double, kWallNodes> rhs{};  // G of the elimination
  double next = 0.0;
  for (int i = kWallNodes - 1; i >= 1; --i) {
    double r = c.capacity[i] * wall[i];
    if (i == kWallNodes - 1) r += c.outerBoundary * in.ambientTemperature;
    rhs[i] = r * c.inversePivot[i] - c.eastOverPivot[i] * next;
    next = rhs[i];
  }
  const double innerTerm = in.heatTransferCoefficient * c.innerDiameter;
  const double innerPivot = c.innerPivot + innerTerm;
  const double innerBase = (c.capacity[0] * wall[0] - c.east[0] * rhs[1]) / innerPivot;
  const double innerSlope = innerTerm / innerPivot;

  TankThermalResult last{};
  const double heatFactor = in.heatTransferCoefficient * c.timeStep * in.innerArea;
  const double oldEnergy = in.internalEnergy * in.previousDensity;
  const auto evaluate = [&](double trial) {
    last.temperature = trial;
    last.pressure = pressureAt(tables, in.density, trial);
    last.internalEnergy = internalEnergyAt(tables, last.pressure, trial);
    ++last.evaluations;
    const double innerWall = innerBase + trial * innerSlope;
    const double heatToWall = heatFactor * (trial - innerWall);
    const double energyChange = (last.internalEnergy * in.density - oldEnergy) * in.volume;
    return in.flowEnergy - heatToWall - energyChange;
  };

  TankThermalResult result{};
  double ta = in.temperature + kTrialOffset;
  double ra = evaluate(ta);
  if (std::fabs(ra) <= kResidualTolerance) {
    result = last;
  } else {
    double tb = in.temperature - kTrialOffset;
    double rb = evaluate(tb);
    while (true) {
      if (std::fabs(rb) <= kResidualTolerance || ra == rb || last.evaluations >= kMostEvaluations) {
        result = last;
        break;
      }
      const double next = (tb * ra - ta * rb) / (ra - rb);
      if (std::fabs(tb - next) < kTemperatureTolerance) {
        result = last;  // pressure, energy and wall of the trial at tb
        result.temperature = next;
        break;
      }
      ta = tb;
      ra = rb;
      tb = next;
      rb = evaluate(tb);
    }
  }
  wall[0] = innerBase + last.temperature * innerSlope;
  for (int i = 1; i < kWallNodes; ++i) wall[i] = rhs[i] - c.inward[i] * wall[i - 1];
  return result;
}

void advanceVehicleThermalState(const PropertyTables& tables, const WallConduction& conduction,
                                VehicleTank& vehicle, double heatTransferCoefficient, double hoseEnthalpy,
                                double ambientTemperature) {
  const TankThermalInput input{vehicle.density,
                               vehicle.previousDensity,
                               vehicle.temperature,
                               vehicle.internalEnergy,
                               (vehicle.density - vehicle.previousDensity) * vehicle.volume * hoseEnthalpy,
                               heatTransferCoefficient,
                               vehicle.innerArea,
                               vehicle.volume,
                               ambientTemperature};
  const TankThermalResult result =
      advanceTankThermalState(tables, conduction, input, vehicle.wallTemperature);
  vehicle.temperature = result.temperature;
  vehicle.pressure = result.pressure;
  vehicle.internalEnergy = result.internalEnergy;
}

}  // namespace h2station

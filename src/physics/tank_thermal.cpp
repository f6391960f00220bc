#include "physics/tank_thermal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "physics/property_lookups.h"

namespace h2station {
namespace {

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

WallMesh buildWallMesh(std::span<const WallLayer> layers) {
  WallMesh mesh;
  int node = 0;
  for (std::size_t k = 0; k < layers.size(); ++k) {
    const WallLayer& layer = layers[k];
    const LayerGrowth growth = layerGrowth(layer.thickness, layer.nodes);
    const int first = node;
    double width = growth.firstWidth;
    if (k == 0)
      mesh.position[node] = 0.0;
    else
      mesh.position[node] = mesh.position[node - 1] + width;
    for (++node; node < first + layer.nodes; ++node) {
      mesh.position[node] = mesh.position[node - 1] + width;
      width *= growth.ratio;
    }
    for (int i = first; i < node; ++i) {
      mesh.heatCapacity[i] = layer.density * layer.heatCapacity;
      mesh.conductivity[i] = layer.conductivity;
    }
  }
  mesh.nodes = node;
  return mesh;
}

WallConduction buildWallConduction(const WallMesh& mesh, double innerDiameter, double timeStep,
                                   double outerHeatTransfer) {
  WallConduction c;
  const int nodes = mesh.nodes;
  c.nodes = nodes;
  c.innerDiameter = innerDiameter;
  c.timeStep = timeStep;
  const auto& x = mesh.position;
  const double d = innerDiameter;
  for (int i = 0; i < nodes; ++i) {
    const double nodeDiameter = 2.0 * x[i] + d;
    double west = 0.0, westCapacity = 0.0, east = 0.0, eastCapacity = 0.0;
    if (i > 0) {
      const double faceDiameter = x[i] + x[i - 1] + d;
      west = -mesh.conductivity[i - 1] * faceDiameter / (x[i] - x[i - 1]);
      westCapacity = mesh.heatCapacity[i - 1] * (nodeDiameter * nodeDiameter - faceDiameter * faceDiameter) *
                     0.25 / timeStep;
    }
    if (i < nodes - 1) {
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
  c.outerBoundary = outerHeatTransfer * (2.0 * x[nodes - 1] + d);
  c.diagonal[nodes - 1] += c.outerBoundary;
  double next = 0.0;  // inward(i + 1)
  for (int i = nodes - 1; i >= 1; --i) {
    c.inversePivot[i] = 1.0 / (c.diagonal[i] - c.east[i] * next);
    c.inward[i] = c.west[i] * c.inversePivot[i];
    c.eastOverPivot[i] = c.east[i] * c.inversePivot[i];
    next = c.inward[i];
  }
  c.innerPivot = c.diagonal[0] - c.east[0] * c.inward[1];
  return c;
}

namespace {

// The inner surface temperature of the conduction result as innerBase + innerSlope·Tg: the trial gas
// temperature Tg enters only the inner node, so each trial needs no solve of its own.
struct InnerSurface {
  double base;   // K
  double slope;  // K per K of gas temperature
};

// From the start-of-step inner node and G(2) of the reverse sweep.
InnerSurface innerSurfaceOf(const WallConduction& c, double heatTransferCoefficient, double innerWall,
                            double secondRhs) {
  const double innerTerm = heatTransferCoefficient * c.innerDiameter;
  const double innerPivot = c.innerPivot + innerTerm;
  return {(c.capacity[0] * innerWall - c.east[0] * secondRhs) / innerPivot, innerTerm / innerPivot};
}

// The secant iteration of one tank, one residual evaluation at a time.
struct SecantSearch {
  InnerSurface inner;
  double heatFactor;         // J/K, gas side over the step
  double oldEnergy;          // J/m³ at the start of the step
  double trial;              // K, the trial evaluated next
  double previousTrial;      // K
  double previousResidual;   // J
  TankThermalResult last{};  // the latest evaluated trial
  TankThermalResult result{};
  bool done = false;
};

SecantSearch startSecant(const WallConduction& c, const TankThermalInput& in, InnerSurface inner) {
  SecantSearch s{};
  s.inner = inner;
  s.heatFactor = in.heatTransferCoefficient * c.timeStep * in.innerArea;
  s.oldEnergy = in.internalEnergy * in.previousDensity;
  s.trial = in.temperature + kTrialOffset;
  return s;
}

// Takes the pending trial with its table pressure and internal energy, then stops or sets the next
// trial. The first two trials lie either side of the start temperature; the iteration stops after at
// most 100 evaluations, or when two trials give equal residuals, keeping the latest trial.
inline void advanceSecant(const TankThermalInput& in, double pressure, double internalEnergy,
                          SecantSearch& s) {
  const double trial = s.trial;
  s.last.temperature = trial;
  s.last.pressure = pressure;
  s.last.internalEnergy = internalEnergy;
  ++s.last.evaluations;
  const double innerWall = s.inner.base + trial * s.inner.slope;
  const double heatToWall = s.heatFactor * (trial - innerWall);
  const double energyChange = (s.last.internalEnergy * in.density - s.oldEnergy) * in.volume;
  const double residual = in.flowEnergy - heatToWall - energyChange;
  if (s.last.evaluations == 1) {
    if (std::fabs(residual) <= kResidualTolerance) {
      s.result = s.last;
      s.done = true;
    } else {
      s.previousTrial = trial;
      s.previousResidual = residual;
      s.trial = in.temperature - kTrialOffset;
    }
    return;
  }
  const double ta = s.previousTrial, ra = s.previousResidual;
  if (std::fabs(residual) <= kResidualTolerance || ra == residual || s.last.evaluations >= kMostEvaluations) {
    s.result = s.last;
    s.done = true;
    return;
  }
  const double next = (trial * ra - ta * residual) / (ra - residual);
  if (std::fabs(trial - next) < kTemperatureTolerance) {
    s.result = s.last;  // pressure, energy and wall of the latest trial
    s.result.temperature = next;
    s.done = true;
    return;
  }
  s.previousTrial = trial;
  s.previousResidual = residual;
  s.trial = next;
}

// The lanes of a group's walls: its tanks rounded up to whole sweep instructions.
constexpr int strideOf(int lanes, int width) {
  return (lanes + width - 1) / width * width;
}

// `Width` lanes of a sweep, one vector register: the vector type of GCC and Clang. (The standard
// library's experimental simd compiles to code that keeps the sweeps' running values in memory between
// nodes.) Walls are read and written through the unaligned, aliasing form, one instruction each; no
// function of the default instruction set takes or returns a vector.
template <int Width>
struct SweepVector {
  typedef double type __attribute__((vector_size(Width * sizeof(double))));
  typedef double unaligned
      __attribute__((vector_size(Width * sizeof(double)), aligned(alignof(double)), may_alias));
};

// The secant iterations of a group's `Lanes` tanks, side by side, from each tank's start-of-step inner
// node and G(2) of its reverse sweep; then the inner node of each wall at its latest trial. Kept out of
// the sweeps' instruction sets: its lookups gain nothing from wider vectors, and a compiler that packs
// them into such vectors makes them slower.
template <int Lanes>
[[gnu::noinline]] void searchGroup(const PropertyTables& tables, const WallConduction& c,
                                   const TankThermalInput* input, double* wall, const double* secondRhs,
                                   std::array<SecantSearch, Lanes>& search) {
  std::array<InnerSurface, Lanes> inner;
  std::array<RowPlace, Lanes> densityRows;  // each tank's density is that of every trial
  for (int l = 0; l < Lanes; ++l) {
    densityRows[l] = densityRow(input[l].density);
    inner[l] = innerSurfaceOf(c, input[l].heatTransferCoefficient, wall[l], secondRhs[l]);
    search[l] = startSecant(c, input[l], inner[l]);
  }
  // The lanes' lookups one after the other, so that they overlap; a lane whose iteration has stopped
  // looks its last trial up again and takes no notice of it.
  for (bool searching = true; searching;) {
    std::array<TemperaturePlace, Lanes> trial;
    std::array<double, Lanes> pressure, energy;
    for (int l = 0; l < Lanes; ++l) trial[l] = temperaturePlace(search[l].trial);
    for (int l = 0; l < Lanes; ++l) pressure[l] = pressureAt(tables, densityRows[l], trial[l]);
    for (int l = 0; l < Lanes; ++l) energy[l] = internalEnergyAt(tables, pressure[l], trial[l]);
    searching = false;
    for (int l = 0; l < Lanes; ++l) {
      if (search[l].done) continue;
      advanceSecant(input[l], pressure[l], energy[l], search[l]);
      searching = searching || !search[l].done;
    }
  }
  for (int l = 0; l < Lanes; ++l) wall[l] = inner[l].base + search[l].last.temperature * inner[l].slope;
}

// One group of `Lanes` tanks, their sweeps run node by node over the group's stride, `Width` lanes to an
// instruction. Inlined into the step of each instruction set, below, and compiled there for it.
template <int Lanes, int Width>
[[gnu::always_inline]] inline void advanceGroup(const PropertyTables& tables, const WallConduction& c,
                                                TankThermalBatch& batch, const TankWallGroup& group) {
  using Vector = typename SweepVector<Width>::type;
  using Memory = typename SweepVector<Width>::unaligned;
  constexpr int kStride = strideOf(Lanes, Width);
  constexpr int kSweeps = kStride / Width;
  const TankThermalInput* const input = &batch.inputs[group.firstTank];
  double* const wall = &batch.walls[group.offset];
  double* const g = batch.rhs.data();
  const int outerNode = c.nodes - 1;

  // The reverse sweep of every lane, node by node; a lane without a tank stays at zero.
  {
    const double capacity = c.capacity[outerNode], outer = c.outerBoundary;
    const double inversePivot = c.inversePivot[outerNode], eastOverPivot = c.eastOverPivot[outerNode];
    for (int l = 0; l < kStride; ++l) {
      const double ambient = l < Lanes ? input[l].ambientTemperature : 0.0;
      const double r = capacity * wall[outerNode * kStride + l] + outer * ambient;
      g[outerNode * kStride + l] = r * inversePivot - eastOverPivot * 0.0;
    }
  }
  std::array<Vector, kSweeps> next;
  for (int s = 0; s < kSweeps; ++s)
    next[s] = *reinterpret_cast<const Memory*>(&g[outerNode * kStride + s * Width]);
  for (int i = outerNode - 1; i >= 1; --i) {
    const double capacity = c.capacity[i], inversePivot = c.inversePivot[i];
    const double eastOverPivot = c.eastOverPivot[i];
#pragma GCC unroll 16
    for (int s = 0; s < kSweeps; ++s) {
      const Vector w = *reinterpret_cast<const Memory*>(&wall[i * kStride + s * Width]);
      next[s] = capacity * w * inversePivot - eastOverPivot * next[s];
      *reinterpret_cast<Memory*>(&g[i * kStride + s * Width]) = next[s];
    }
  }

  std::array<SecantSearch, Lanes> search;
  searchGroup<Lanes>(tables, c, input, wall, &g[kStride], search);

  std::array<Vector, kSweeps> previous;
  for (int s = 0; s < kSweeps; ++s) previous[s] = *reinterpret_cast<const Memory*>(&wall[s * Width]);
  for (int i = 1; i < c.nodes; ++i) {
    const double inward = c.inward[i];
#pragma GCC unroll 16
    for (int s = 0; s < kSweeps; ++s) {
      previous[s] = *reinterpret_cast<const Memory*>(&g[i * kStride + s * Width]) - inward * previous[s];
      *reinterpret_cast<Memory*>(&wall[i * kStride + s * Width]) = previous[s];
    }
  }
  for (int l = 0; l < Lanes; ++l) batch.results[group.firstTank + l] = search[l].result;
}

// The group step of each instruction set: the same source, compiled for it.
template <int Lanes>
void advanceGroupSse2(const PropertyTables& tables, const WallConduction& c, TankThermalBatch& batch,
                      const TankWallGroup& group) {
  advanceGroup<Lanes, 2>(tables, c, batch, group);
}
template <int Lanes>
[[gnu::target("avx2")]] void advanceGroupAvx2(const PropertyTables& tables, const WallConduction& c,
                                              TankThermalBatch& batch, const TankWallGroup& group) {
  advanceGroup<Lanes, 4>(tables, c, batch, group);
}
template <int Lanes>
[[gnu::target("avx512f")]] void advanceGroupAvx512(const PropertyTables& tables, const WallConduction& c,
                                                   TankThermalBatch& batch, const TankWallGroup& group) {
  advanceGroup<Lanes, 8>(tables, c, batch, group);
}

using GroupStep = void (*)(const PropertyTables&, const WallConduction&, TankThermalBatch&,
                           const TankWallGroup&);
inline constexpr int kMostBatchLanes = 24;                      // of any instruction set's groups
using GroupSteps = std::array<GroupStep, kMostBatchLanes + 1>;  // [lanes]; entry 0 unused

template <std::size_t... Lanes>
constexpr GroupSteps groupStepsOf(SweepIsa isa, std::index_sequence<Lanes...>) {
  switch (isa) {
    case SweepIsa::avx2:
      return {nullptr, &advanceGroupAvx2<Lanes + 1>...};
    case SweepIsa::avx512:
      return {nullptr, &advanceGroupAvx512<Lanes + 1>...};
    case SweepIsa::sse2:
      break;
  }
  return {nullptr, &advanceGroupSse2<Lanes + 1>...};
}

constexpr std::array<GroupSteps, 3> kGroupSteps = {
    groupStepsOf(SweepIsa::sse2, std::make_index_sequence<kMostBatchLanes>{}),
    groupStepsOf(SweepIsa::avx2, std::make_index_sequence<kMostBatchLanes>{}),
    groupStepsOf(SweepIsa::avx512, std::make_index_sequence<kMostBatchLanes>{})};

}  // namespace

TankThermalResult advanceTankThermalState(const PropertyTables& tables, const WallConduction& c,
                                          const TankThermalInput& in, WallTemperatures& wall) {
  // The implicit conduction system, solved from the outer surface inwards. Every trial starts from the
  // same start-of-step wall.
  std::array<double, kMostWallNodes> rhs;  // G of the elimination; G(1) is not needed
  const int outerNode = c.nodes - 1;
  double next = 0.0;
  for (int i = outerNode; i >= 1; --i) {
    double r = c.capacity[i] * wall[i];
    if (i == outerNode) r += c.outerBoundary * in.ambientTemperature;
    rhs[i] = r * c.inversePivot[i] - c.eastOverPivot[i] * next;
    next = rhs[i];
  }
  const InnerSurface inner = innerSurfaceOf(c, in.heatTransferCoefficient, wall[0], rhs[1]);
  SecantSearch search = startSecant(c, in, inner);
  const RowPlace row = densityRow(in.density);
  while (!search.done) {
    const TemperaturePlace trial = temperaturePlace(search.trial);
    const double pressure = pressureAt(tables, row, trial);
    advanceSecant(in, pressure, internalEnergyAt(tables, pressure, trial), search);
  }
  wall[0] = inner.base + search.last.temperature * inner.slope;
  for (int i = 1; i < c.nodes; ++i) wall[i] = rhs[i] - c.inward[i] * wall[i - 1];
  return search.result;
}

namespace {

int groupsFor(int tanks, int lanes) {
  return (tanks + lanes - 1) / lanes;
}

}  // namespace

void reserveTankThermalBatch(TankThermalBatch& batch, int tanks, int nodes, SweepIsa isa) {
  batch.nodes = nodes;
  batch.isa = isa;
  batch.inputs.assign(tanks, TankThermalInput{});
  batch.results.assign(tanks, TankThermalResult{});
  const int lanes = batchLanesOf(isa), width = sweepWidthOf(isa);
  const int groups = groupsFor(tanks, lanes);
  batch.groups.clear();
  batch.groups.reserve(static_cast<std::size_t>(groups));
  batch.places.clear();
  batch.places.reserve(static_cast<std::size_t>(tanks));
  // Each group pads its lanes to whole sweep instructions, by width − 1 lanes at most: room for any
  // layout of up to `tanks` tanks.
  batch.walls.assign(static_cast<std::size_t>(tanks + groups * (width - 1)) * nodes, 0.0);
  batch.rhs.assign(static_cast<std::size_t>(nodes) * strideOf(lanes, width), 0.0);
  layoutTankThermalBatch(batch, tanks);
}

void layoutTankThermalBatch(TankThermalBatch& batch, int tanks) {
  // As few groups as the lanes allow, of as even sizes as they can be: a lane costs about the same in
  // any group that is not too small to fill the sweeps' latency.
  const int width = sweepWidthOf(batch.isa);
  const int groups = groupsFor(tanks, batchLanesOf(batch.isa));
  batch.groups.clear();
  batch.places.clear();
  std::size_t offset = 0;
  for (int group = 0, first = 0; group < groups; ++group) {
    const int lanes = (tanks - first) / (groups - group);
    const int stride = strideOf(lanes, width);
    batch.groups.push_back({first, lanes, offset});
    for (int lane = 0; lane < lanes; ++lane) batch.places.push_back({offset + lane, stride});
    // A lane without a tank sweeps zeros.
    for (int lane = lanes; lane < stride; ++lane)
      for (int i = 0; i < batch.nodes; ++i)
        batch.walls[offset + static_cast<std::size_t>(i) * stride + lane] = 0.0;
    offset += static_cast<std::size_t>(stride) * batch.nodes;
    first += lanes;
  }
}

WallTemperatures wallOf(const TankThermalBatch& batch, int tank) {
  WallTemperatures wall{};
  for (int i = 0; i < batch.nodes; ++i) wall[i] = wallNode(batch, tank, i);
  return wall;
}

void setWall(TankThermalBatch& batch, int tank, const WallTemperatures& wall) {
  for (int i = 0; i < batch.nodes; ++i) wallNode(batch, tank, i) = wall[i];
}

void advanceTankThermalStates(const PropertyTables& tables, const WallConduction& conduction,
                              TankThermalBatch& batch) {
  const GroupSteps& steps = kGroupSteps[static_cast<std::size_t>(batch.isa)];
  for (const TankWallGroup& group : batch.groups) steps[group.lanes](tables, conduction, batch, group);
}

}  // namespace h2station

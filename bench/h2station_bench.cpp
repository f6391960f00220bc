// Benchmarks: the property lookups, the tank thermal step alone and for several banks together, the
// floor of that step (the two wall sweeps of one tank) and whole days of the example stations. Every whole
// day reports its nanoseconds per tank-step and their ratio to the floor measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/run_assembly.h"
#include "day/day_form.h"
#include "day/day_loop.h"
#include "day/periodic_start.h"
#include "day/vehicle_schedule.h"
#include "io/demand_profile.h"
#include "io/parameter_file.h"
#include "io/run_paths.h"
#include "io/station_file.h"
#include "observers/day_results.h"
#include "observers/hourly_rows.h"
#include "observers/time_series.h"
#include "parameters/station_parameters.h"
#include "physics/heat_transfer.h"
#include "physics/property_lookups.h"
#include "physics/property_tables.h"
#include "physics/sweep_isa.h"
#include "physics/tank_thermal.h"
#include "station/station.h"

namespace h2station {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double kAmbient = 293.15;          // K
constexpr int kOutputBufferBytes = 1 << 20;  // the run driver's time-series buffer
constexpr int kFloorSweepsPerBatch = 20000;  // sweep pairs timed together
constexpr int kFloorBatches = 5;             // the fastest batch gives the floor
const std::string kSourceDirectory = H2STATION_SOURCE_DIR;

// Every report names the instruction set the wall sweeps ran with (H2STATION_ISA chooses another).
const bool kSweepIsaInContext = [] {
  benchmark::AddCustomContext("wall_sweeps", std::string(sweepIsaName(processSweepIsa())));
  return true;
}();

const HydrogenProperties& properties() {
  static const std::unique_ptr<HydrogenProperties> loaded = [] {
    auto p = std::make_unique<HydrogenProperties>();
    if (auto problem = loadHydrogenProperties(kSourceDirectory + "/data/hydrogen/", *p))
      throw std::runtime_error(*problem);
    return p;
  }();
  return *loaded;
}

const WallConduction& bankWall() {
  static const WallConduction wall =
      buildWallConduction(buildWallMesh(kBankWallLayers), kBankInnerDiameter, 1.0, kWallOuterHeatTransfer);
  return wall;
}

void BM_DensityLookup(benchmark::State& state) {
  const PropertyTables& t = properties().tables;
  double pressure = 1e6;
  for (auto _ : state) {
    benchmark::DoNotOptimize(densityAt(t, pressure, 288.15));
    pressure = pressure < 9e7 ? pressure + 12345.0 : 1e6;
  }
}
BENCHMARK(BM_DensityLookup);

// One bank's thermal step while it gives gas to a dispenser.
void BM_TankThermalStep(benchmark::State& state) {
  const HydrogenProperties& p = properties();
  const double volume = 0.4;
  const double pressure = 45e6;
  const double density = densityAt(p.tables, pressure, kAmbient);
  const double energy = internalEnergyAt(p.tables, pressure, kAmbient);
  const double out = 0.01;  // kg this step
  WallTemperatures wallTemperature{};
  wallTemperature.fill(kAmbient);
  for (auto _ : state) {
    const double h = bankHeatTransferCoefficient(p.builtin, pressure, kAmbient, density, wallTemperature[0]);
    const TankThermalInput input{
        density - out / volume, density, kAmbient, energy, -out * (pressure / density + energy), h,
        kBankInnerArea,         volume,  kAmbient};
    WallTemperatures w = wallTemperature;
    benchmark::DoNotOptimize(advanceTankThermalState(p.tables, bankWall(), input, w));
  }
}
BENCHMARK(BM_TankThermalStep);

// The thermal steps of `state.range(0)` banks taken together, per bank, in the state of
// BM_TankThermalStep with slightly different flows.
void BM_BankThermalBatch(benchmark::State& state) {
  const HydrogenProperties& p = properties();
  const int banks = static_cast<int>(state.range(0));
  const double volume = 0.4;
  const double pressure = 45e6;
  const double density = densityAt(p.tables, pressure, kAmbient);
  const double energy = internalEnergyAt(p.tables, pressure, kAmbient);
  TankThermalBatch batch;
  reserveTankThermalBatch(batch, banks, kWallNodes);
  WallTemperatures start;
  start.fill(kAmbient);
  for (int k = 0; k < banks; ++k) {
    const double out = 0.01 * (1.0 + 0.1 * k);  // kg this step
    const double h = bankHeatTransferCoefficient(p.builtin, pressure, kAmbient, density, kAmbient);
    batch.inputs[k] = {
        density - out / volume, density, kAmbient, energy, -out * (pressure / density + energy), h,
        kBankInnerArea,         volume,  kAmbient};
    setWall(batch, k, start);
  }
  const std::vector<double> startWalls = batch.walls;
  for (auto _ : state) {
    std::copy(startWalls.begin(), startWalls.end(), batch.walls.begin());
    advanceTankThermalStates(p.tables, bankWall(), batch);
    benchmark::DoNotOptimize(batch.results.data());
  }
  state.counters["ns_per_bank"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * banks,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BankThermalBatch)->Arg(1)->Arg(3)->Arg(7)->Arg(8)->Arg(11)->Arg(24)->Arg(256);

// The floor of one tank's thermal step: its reverse and forward wall sweeps, written as the one-tank
// step writes them. Each sweep is a chain of dependent multiply-subtracts, and each step's wall is the
// next step's start, so nothing overlaps.
struct FloorTank {
  WallTemperatures wall{};
  std::array<double, kWallNodes> rhs{};
};

void floorSweeps(const WallConduction& c, double gasTemperature, double innerTerm, FloorTank& tank) {
  WallTemperatures& wall = tank.wall;
  double next = 0.0;
  for (int i = kWallNodes - 1; i >= 1; --i) {
    double r = c.capacity[i] * wall[i];
    if (i == kWallNodes - 1) r += c.outerBoundary * kAmbient;
    tank.rhs[i] = r * c.inversePivot[i] - c.eastOverPivot[i] * next;
    next = tank.rhs[i];
  }
  const double innerPivot = c.innerPivot + innerTerm;
  const double innerBase = (c.capacity[0] * wall[0] - c.east[0] * tank.rhs[1]) / innerPivot;
  wall[0] = innerBase + gasTemperature * (innerTerm / innerPivot);
  for (int i = 1; i < kWallNodes; ++i) wall[i] = tank.rhs[i] - c.inward[i] * wall[i - 1];
}

// Nanoseconds of one floor sweep pair, the fastest of a few batches.
double floorNanoseconds() {
  FloorTank tank;
  tank.wall.fill(kAmbient);
  double fastest = 1e300;
  for (int batch = 0; batch < kFloorBatches; ++batch) {
    const Clock::time_point start = Clock::now();
    for (int k = 0; k < kFloorSweepsPerBatch; ++k) {
      floorSweeps(bankWall(), kAmbient + 10.0 + (k & 7), 200.0, tank);
      benchmark::DoNotOptimize(tank.wall[0]);
    }
    const std::chrono::duration<double, std::nano> elapsed = Clock::now() - start;
    fastest = std::min(fastest, elapsed.count() / kFloorSweepsPerBatch);
  }
  return fastest;
}

void BM_WallSweepFloor(benchmark::State& state) {
  FloorTank tank;
  tank.wall.fill(kAmbient);
  int k = 0;
  for (auto _ : state) {
    floorSweeps(bankWall(), kAmbient + 10.0 + (++k & 7), 200.0, tank);
    benchmark::DoNotOptimize(tank.wall[0]);
  }
}
BENCHMARK(BM_WallSweepFloor);

// An example station as the run driver prepares it, without the file reading inside the timing.
struct ExampleStation {
  StationParameters parameters;
  HourlyDemand demand{};
  ArrivalPlan arrivals;  // with [arrivals]: the day's vehicles
  DayFormChoice form = DayFormChoice::none;
};

ExampleStation loadExample(const std::string& name) {
  const std::string file = kSourceDirectory + "/examples/" + name + "/station.toml";
  const ResolvedStation resolved = resolveStationFile(file, {});
  if (resolved.refused()) throw std::runtime_error("cannot read " + file);
  ExampleStation example;
  applyParameterValues(resolved.values, example.parameters);
  example.demand = resolved.demand;
  example.arrivals = resolved.arrivals;
  example.form = chooseDayForm(example.parameters);
  return example;
}

// The whole days below are each one day from full banks, however the example starts.
ExampleStation loadFullStartExample(const std::string& name) {
  ExampleStation example = loadExample(name);
  example.parameters.dayStart = kFullStart;
  return example;
}

// Tank-steps of a day: every step steps each bank, and each filling step each vehicle filled.
double tankSteps(const Station& station) {
  int banks = 0;
  for (const BankClass& c : station.classes) banks += c.count;
  return static_cast<double>(station.state.stepCount) * banks + station.state.vehicleSteps;
}

// A whole day of an example, its time series written to a temporary file through the run driver's
// buffer, or none; the hourly file goes to another temporary file. The floor is measured again before every
// day, and the fastest day and the lowest ratio are reported: the other load of the machine only slows.
void runWholeDays(benchmark::State& state, const ExampleStation& example, bool withTimeSeries) {
  double fastest = 1e300, lowestRatio = 1e300, floor = 0.0, steps = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    floor = floorNanoseconds();
    auto station = std::make_unique<Station>();
    station->parameters = example.parameters;
    station->properties = &properties();
    station->stationDemand = example.demand;
    station->arrivalPlan = example.arrivals;
    std::FILE* timeSeries = withTimeSeries ? std::tmpfile() : nullptr;
    std::FILE* hourly = std::tmpfile();
    if ((withTimeSeries && timeSeries == nullptr) || hourly == nullptr)
      throw std::runtime_error("no temporary file");
    if (timeSeries != nullptr) std::setvbuf(timeSeries, nullptr, _IOFBF, kOutputBufferBytes);
    std::optional<TimeSeriesWriter> rows;
    std::vector<DayObserver*> observers;
    if (timeSeries != nullptr) observers.push_back(&rows.emplace(timeSeries));
    state.ResumeTiming();
    const Clock::time_point start = Clock::now();
    if (example.form == DayFormChoice::none)
      throw std::runtime_error("the example selects no form of the day");
    if (auto problem = runAssembled(*station, example.form, {.outputs = observers}))
      throw std::runtime_error(*problem);
    writeHourlyFile(hourly, *station);
    if (timeSeries != nullptr) std::fflush(timeSeries);
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    state.SetIterationTime(elapsed.count());
    steps = tankSteps(*station);
    fastest = std::min(fastest, elapsed.count());
    lowestRatio = std::min(lowestRatio, elapsed.count() * 1e9 / steps / floor);
    if (timeSeries != nullptr) std::fclose(timeSeries);
    std::fclose(hourly);
  }
  state.counters["floor_ns"] = floor;
  state.counters["ns_per_tank_step"] = fastest * 1e9 / steps;
  state.counters["x_floor"] = lowestRatio;
  state.counters["tank_steps"] = steps;
}

void BM_WholeDay(benchmark::State& state, const std::string& name, bool withTimeSeries) {
  runWholeDays(state, loadFullStartExample(name), withTimeSeries);
}

// An example with arrivals as the day without them runs it: the schedule's vehicles at one modelled
// dispenser that stands for all of them.
void BM_WholeDayScheduled(benchmark::State& state, const std::string& name, bool withTimeSeries) {
  ExampleStation example = loadFullStartExample(name);
  example.arrivals = ArrivalPlan{};
  runWholeDays(state, example, withTimeSeries);
}

void wholeDays(benchmark::internal::Benchmark* day) {
  day->Unit(benchmark::kMillisecond)->UseManualTime();
}

// The tube-trailer and banks-only examples with and without their time series, the others with it.
BENCHMARK_CAPTURE(BM_WholeDay, gh2_delivery, "gh2-delivery", true)->Apply(wholeDays)->Iterations(10);
BENCHMARK_CAPTURE(BM_WholeDay, gh2_delivery_no_series, "gh2-delivery", false)
    ->Apply(wholeDays)
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_WholeDay, bank_only, "bank-only", true)->Apply(wholeDays)->Iterations(10);
BENCHMARK_CAPTURE(BM_WholeDay, bank_only_no_series, "bank-only", false)->Apply(wholeDays)->Iterations(10);
BENCHMARK_CAPTURE(BM_WholeDay, booster_compressor, "booster-compressor", true)
    ->Apply(wholeDays)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_WholeDay, booster_lh2_pump, "booster-lh2-pump", true)->Apply(wholeDays)->Iterations(2);
BENCHMARK_CAPTURE(BM_WholeDay, booster_trailer_groups, "booster-trailer-groups", true)
    ->Apply(wholeDays)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_WholeDay, lh2_pump, "lh2-pump", true)->Apply(wholeDays)->Iterations(2);
BENCHMARK_CAPTURE(BM_WholeDay, onsite_production, "onsite-production", true)->Apply(wholeDays)->Iterations(2);
BENCHMARK_CAPTURE(BM_WholeDay, pipeline, "pipeline", true)->Apply(wholeDays)->Iterations(2);
BENCHMARK_CAPTURE(BM_WholeDay, trailer_groups, "trailer-groups", true)->Apply(wholeDays)->Iterations(2);
BENCHMARK_CAPTURE(BM_WholeDay, trailer_swap, "trailer-swap", true)->Apply(wholeDays)->Iterations(2);
// Four dispensers, each filling on its own: their vehicles' thermal steps go together.
BENCHMARK_CAPTURE(BM_WholeDay, arrivals, "arrivals", true)->Apply(wholeDays)->Iterations(5);
BENCHMARK_CAPTURE(BM_WholeDay, arrivals_no_series, "arrivals", false)->Apply(wholeDays)->Iterations(5);
BENCHMARK_CAPTURE(BM_WholeDayScheduled, arrivals_as_scheduled, "arrivals", true)
    ->Apply(wholeDays)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_WholeDayScheduled, arrivals_as_scheduled_no_series, "arrivals", false)
    ->Apply(wholeDays)
    ->Iterations(5);

// The periodic start of every example, as the station files run it: the runs it takes (`iterations`,
// the mean over the examples; `most_iterations`), the days simulated for each day reported
// (`days_per_reported`, the mean: the iterations and the reported run), and the milliseconds of each
// simulated day. Without the time series: the iterations never write one, only the reported run does.
void BM_PeriodicStarts(benchmark::State& state) {
  const std::vector<std::string> names = {
      "bank-only",      "gh2-delivery",           "lh2-pump",           "trailer-swap",
      "pipeline",       "onsite-production",      "booster-compressor", "booster-lh2-pump",
      "trailer-groups", "booster-trailer-groups", "arrivals",           "week-weekend-peak"};
  double iterations = 0.0, most = 0.0, perReported = 0.0, days = 0.0, seconds = 0.0;
  for (auto _ : state) {
    for (const std::string& name : names) {
      const ExampleStation example = loadExample(name);
      auto station = std::make_unique<Station>();
      station->parameters = example.parameters;
      station->properties = &properties();
      station->stationDemand = example.demand;
      station->arrivalPlan = example.arrivals;
      const Clock::time_point start = Clock::now();
      if (auto problem = runAssembled(*station, example.form, {})) throw std::runtime_error(*problem);
      seconds += std::chrono::duration<double>(Clock::now() - start).count();
      const RunStart& run = station->start;
      iterations += run.iterations;
      most = std::max(most, static_cast<double>(run.iterations));
      perReported += run.iterations + 1.0;
      days += (run.iterations + 1.0) * example.parameters.days;
    }
    state.SetIterationTime(seconds);
  }
  const double runs = static_cast<double>(names.size()) * static_cast<double>(state.iterations());
  state.counters["iterations"] = iterations / runs;
  state.counters["most_iterations"] = most;
  state.counters["days_per_reported"] = perReported / runs;
  state.counters["ms_per_simulated_day"] = seconds * 1e3 / days;
}
BENCHMARK(BM_PeriodicStarts)->Apply(wholeDays)->Iterations(1);

// The share of a day that its energy takes: the day with its results, once with their energy observer
// and once without, alternately, so that the machine's other load falls on both alike. `energy_x` is
// the fastest day with the energy over the fastest without it.
void BM_DayEnergy(benchmark::State& state, const std::string& name) {
  const ExampleStation example = loadFullStartExample(name);
  double fastest[2] = {1e300, 1e300};  // without, with the energy
  for (auto _ : state) {
    for (const bool withEnergy : {false, true}) {
      auto station = std::make_unique<Station>();
      station->parameters = example.parameters;
      station->properties = &properties();
      station->stationDemand = example.demand;
      DayResults results;
      const RunRecording recording{.results = &results,
                                   .resultsOptions = {.energy = withEnergy, .stepPower = false}};
      const Clock::time_point start = Clock::now();
      if (auto problem = runAssembled(*station, example.form, recording)) throw std::runtime_error(*problem);
      const std::chrono::duration<double> elapsed = Clock::now() - start;
      fastest[withEnergy ? 1 : 0] = std::min(fastest[withEnergy ? 1 : 0], elapsed.count());
    }
    state.SetIterationTime(fastest[0] + fastest[1]);
  }
  state.counters["without_ms"] = fastest[0] * 1e3;
  state.counters["with_ms"] = fastest[1] * 1e3;
  state.counters["energy_x"] = fastest[1] / fastest[0];
}

BENCHMARK_CAPTURE(BM_DayEnergy, gh2_delivery, "gh2-delivery")->Apply(wholeDays)->Iterations(20);
BENCHMARK_CAPTURE(BM_DayEnergy, booster_compressor, "booster-compressor")->Apply(wholeDays)->Iterations(20);
BENCHMARK_CAPTURE(BM_DayEnergy, onsite_production, "onsite-production")->Apply(wholeDays)->Iterations(20);

}  // namespace
}  // namespace h2station

// Benchmarks: the property lookups, the tank thermal step and a whole day of the example station.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "day/day_loop.h"
#include "day/demand_schedule.h"
#include "io/parameter_file.h"
#include "parameters/station_parameters.h"
#include "physics/heat_transfer.h"
#include "physics/property_lookups.h"
#include "physics/property_tables.h"
#include "physics/tank_thermal.h"
#include "station/station.h"

namespace h2station {
namespace {

const HydrogenProperties& properties() {
  static const std::unique_ptr<HydrogenProperties> loaded = [] {
    auto p = std::make_unique<HydrogenProperties>();
    if (auto problem = loadHydrogenProperties(std::string(H2STATION_SOURCE_DIR) + "/data/hydrogen/", *p))
      throw std::runtime_error(*problem);
    return p;
  }();
  return *loaded;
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
  const WallConduction wall = buildWallConduction(
      buildWallMesh(kBankInnerLayerThickness, kBankOuterLayerThickness), kBankInnerDiameter, 1.0);
  const double ambient = 293.15, volume = 0.4;
  const double pressure = 45e6;
  const double density = densityAt(p.tables, pressure, ambient);
  const double energy = internalEnergyAt(p.tables, pressure, ambient);
  const double out = 0.01;  // kg this step
  WallTemperatures wallTemperature{};
  wallTemperature.fill(ambient);
  for (auto _ : state) {
    const double h = bankHeatTransferCoefficient(p.builtin, pressure, ambient, density, wallTemperature[0]);
    const TankThermalInput input{
        density - out / volume, density, ambient, energy, -out * (pressure / density + energy), h,
        kBankInnerArea,         volume,  ambient};
    WallTemperatures w = wallTemperature;
    benchmark::DoNotOptimize(advanceTankThermalState(p.tables, wall, input, w));
  }
}
BENCHMARK(BM_TankThermalStep);

// A whole day of the banks-only example, outputs to a scratch file.
void BM_WholeDayBankOnly(benchmark::State& state) {
  StationParameters parameters;
  {
    const std::string path = std::string(H2STATION_SOURCE_DIR) + "/examples/bank-only/station.txt";
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) throw std::runtime_error("cannot open " + path);
    readParameterFile(file, parameters);
    std::fclose(file);
  }
  for (auto _ : state) {
    auto station = std::make_unique<Station>();
    station->parameters = parameters;
    station->properties = &properties();
    station->stationDemand = kBuiltinHourlyDemand;
    std::FILE* scratch = std::tmpfile();
    station->outputs.timeSeries = scratch;
    station->outputs.hourly = scratch;
    if (auto problem = simulateDay(*station)) throw std::runtime_error(*problem);
    std::fclose(scratch);
  }
}
BENCHMARK(BM_WholeDayBankOnly)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace h2station

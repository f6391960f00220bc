// Stations and fills whose day would leave the physical domain: each is refused before it starts or
// stopped at its first unphysical step, with status 255, one line that names the cause and no output.
// Grouped by cause; every case once gave a day of NaN, negative masses or pressures with status 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/run_driver.h"
#include "support/program_run.h"

namespace h2station {
namespace {

namespace fs = std::filesystem;

struct UnsoundCase {
  const char* name;
  const char* command;  // run, check or fill
  std::string file;     // the station or fill file, from the source tree
  std::vector<std::string> settings;
  const char* says;  // on standard error
};

std::string example(const std::string& name) {
  return testing::exampleStationFile(name);
}

std::string validation(const std::string& name) {
  return std::string(H2STATION_SOURCE_DIR) + "/validation/" + name;
}

const std::string kTubeTrailers = example("gh2-delivery");
const std::string kArrivals = example("arrivals");
const std::string kFill = validation("dicken-merida-2007.toml");

const UnsoundCase kCases[] = {
    // A vehicle no step can fill: its tank is larger than any vehicle's.
    {"a 5000 kg vehicle", "run", kTubeTrailers, {"vehicle.capacity_kg=5000"}, "at most 1000"},
    {"a 2000 kg vehicle with arrivals", "run", kArrivals, {"vehicle.capacity_kg=2000"}, "at most 1000"},
    // Banks that a second of a fill empties.
    {"a 1 l bank", "run", kTubeTrailers, {"banks.hp.volume_m3=0.001"}, "at least 0.01"},
    {"a volume scale of 0.001", "run", kArrivals, {"banks.volume_scale=0.001"}, "would hold 0.001 m³"},
    // An ambient beyond the air's, or gas beyond the property tables.
    {"an ambient of -273 °C", "run", kTubeTrailers, {"day.ambient_c=-273"}, "at least -60 and at most 60"},
    {"an ambient of 1000 °C", "check", kTubeTrailers, {"day.ambient_c=1000"}, "at least -60 and at most 60"},
    {"precooling at -200 °C", "check", kTubeTrailers, {"fill.precool_c=-200"}, "at least -73.15"},
    {"a rated suction at 1000 °C",
     "check",
     kTubeTrailers,
     {"compressors.hp.rated_suction_temperature_c=1000"},
     "at most 226.85"},
    // Bores and tanks of no real size.
    {"an inlet bore of 1e-300 m", "run", kTubeTrailers, {"vehicle.inlet_bore_m=1e-300"}, "at least 0.001"},
    {"a tank of 1e-300 m across",
     "check",
     kTubeTrailers,
     {"vehicle.inner_diameter_m=1e-300"},
     "at least 0.05"},
    {"a tank 1 nm long", "check", kTubeTrailers, {"vehicle.inner_length_m=1e-9"}, "at least 0.05"},
    // Ramps beyond any protocol's.
    {"a ramp of 1e6 MPa/min", "run", kTubeTrailers, {"fill.ramp_rate_mpa_per_min=1e6"}, "at most 100"},
    // Cost figures that overflow or divide by nearly nothing.
    {"a hydrogen price of 1e308", "run", kTubeTrailers, {"cost.hydrogen_per_kg.gh2=1e308"}, "at most 1e+12"},
    {"a reference power of 1e-300 kW",
     "run",
     kTubeTrailers,
     {"cost.compressor.reference_kw=1e-300"},
     "at least 0.1"},
    {"a lifetime of 1e-300 years", "run", kTubeTrailers, {"cost.lifetime_years=1e-300"}, "at least 1"},
    // A combination within every key's range that a step still cannot hold: the day stops there.
    {"a 1000 kg vehicle at four small dispensers",
     "run",
     kArrivals,
     {"vehicle.capacity_kg=1000"},
     "The day left its physical domain at "},
    // The fill laboratory: walls, tanks and flows of no real fill.
    {"a wall layer of 1e308 m", "fill", kFill, {"tank.layers.1.thickness_m=1e308"}, "at most 1 m"},
    {"a wall density of 1e308", "fill", kFill, {"tank.layers.2.density_kg_per_m3=1e308"}, "at most 25000"},
    {"a wall conductivity of 1e308",
     "fill",
     kFill,
     {"tank.layers.1.conductivity_w_per_mk=1e308"},
     "at most 1000"},
    {"a tank 6 mm across", "fill", kFill, {"tank.inner_diameter_m=0.006"}, "at least 0.05 m"},
    {"a tank 1 nm long", "fill", kFill, {"tank.inner_length_m=1e-9"}, "at least 0.05 m"},
};

TEST(UnsoundCases, AreRefusedOrStoppedWithOneLineAndNoOutput) {
  for (const UnsoundCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const testing::ScratchDirectory directory;
    std::string arguments = std::string(c.command) + " '" + c.file + "'";
    if (std::string(c.command) != "check") arguments += " --out out --quiet";
    if (std::string(c.command) == "run") arguments += " --no-timeseries";
    for (const std::string& setting : c.settings) arguments += " --set '" + setting + "'";
    const testing::ProgramRun run = testing::runProgram(directory, arguments);
    EXPECT_EQ(run.status, kExitUsage) << run.errors;
    EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
    EXPECT_FALSE(fs::exists(directory.root / "out"));
  }
}

// A flow file in kg/s where g/s was meant: the fill stops at its first step outside the tank's domain.
TEST(UnsoundCases, AFillBeyondWhatItsTankTakesStopsAtItsFirstUnphysicalStep) {
  const testing::ScratchDirectory directory;
  std::string flows = testing::readFile(validation("dicken-merida-2007-mass-flow.csv"));
  std::string thousandfold = "time_s,mass_flow_kg_per_s\n";
  std::size_t line = flows.find('\n') + 1;
  while (line < flows.size()) {
    const std::size_t end = flows.find('\n', line);
    const std::string row = flows.substr(line, end - line);
    const std::size_t comma = row.find(',');
    thousandfold +=
        row.substr(0, comma) + "," + std::to_string(std::stod(row.substr(comma + 1)) * 1000.0) + "\n";
    line = end == std::string::npos ? flows.size() : end + 1;
  }
  directory.write("flow.csv", thousandfold);
  std::string fill = testing::readFile(kFill);
  fill.replace(fill.find("dicken-merida-2007-mass-flow.csv"), 32, "flow.csv");
  directory.write("fill.toml", fill);
  const testing::ProgramRun run = testing::runProgram(directory, "fill fill.toml --out out --quiet");
  EXPECT_EQ(run.status, kExitUsage);
  EXPECT_EQ(run.errors.rfind("The fill left its physical domain at ", 0), 0u) << run.errors;
  EXPECT_NE(run.errors.find("the tank's "), std::string::npos) << run.errors;
  EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
  EXPECT_FALSE(fs::exists(directory.root / "out"));
}

}  // namespace
}  // namespace h2station

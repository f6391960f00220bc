// The fill file: any bytes are read and checked without failing, every problem is one line, and a fill
// the checks accept runs its first steps to finite states whose mass never falls (an outlet's never
// rises, and stays above the share an outlet leaves).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "io/fill_file.h"
#include "lab/fill_lab.h"
#include "physics/property_tables.h"

using h2station::fuzz::require;

namespace {

const h2station::HydrogenProperties& properties() {
  static const std::unique_ptr<h2station::HydrogenProperties> loaded = [] {
    auto p = std::make_unique<h2station::HydrogenProperties>();
    require(!h2station::loadHydrogenProperties(H2STATION_SOURCE_DIR "/data/hydrogen/", *p),
            "the committed tables load");
    return p;
  }();
  return *loaded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static h2station::fuzz::InputFile file;
  const std::string& path = file.holding(data, size);
  const h2station::FillReading reading = h2station::readFillFile(path, {});
  for (const std::string& problem : reading.problems)
    require(!problem.empty() && problem.find('\n') == std::string::npos, "every problem is one line");
  if (!reading.problems.empty()) return 0;
  h2station::FillCase fill = reading.fill;
  fill.endTime = std::min(fill.endTime, 40.0 * fill.timeStep);
  const h2station::FillRun run = h2station::runFill(properties(), fill);
  const bool outlet = fill.inlet.outlet;
  double mass = outlet ? run.summary.startMass : 0.0;
  for (const h2station::FillRow& row : run.rows) {
    require(std::isfinite(row.pressure) && std::isfinite(row.gasTemperature) && std::isfinite(row.mass),
            "every state of an accepted fill is finite");
    require(outlet ? row.mass <= mass : row.mass >= mass, "the tank's mass moves one way only");
    require(row.mass >= h2station::kLeastOutletShare * run.summary.startMass,
            "an outlet leaves gas in the tank");
    mass = row.mass;
  }
  return 0;
}

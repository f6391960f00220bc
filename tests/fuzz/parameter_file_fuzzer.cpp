// The positional parameter file: any text reads without failing, and the clamps and switches that
// depend on earlier parameters hold for whatever was read.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fuzz_support.h"
#include "io/parameter_file.h"
#include "parameters/parameter_table.h"
#include "parameters/station_parameters.h"

using h2station::fuzz::require;

// Opens the bytes as an in-memory stream, reads them into one parameter set and tests that set
// together with the count the reader returns. A short input is not turned away, so each relation
// has to hold for a partly read set too, and the first that fails aborts the process.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = h2station::fuzz::openBytes(data, size);
  h2station::StationParameters p;
  const int read = h2station::readParameterFile(file, p);
  std::fclose(file);

  require(read >= 0 && read <= h2station::kParameterCount, "the count read is a count of parameters");
  require(p.gh2MaxDeliveries <= 99, "at most 99 gas deliveries");
  const bool liquid = p.supplyMode == h2station::SupplyMode::lh2Delivery;
  require(liquid || p.lh2TankCount == 0, "LH2 tanks only with liquid delivery");
  require(p.lh2PumpPresent == (liquid && p.lh2TankCount > 0), "the pump is there exactly with LH2 tanks");
  // The rule binds only once more than 44 parameters are read; with 44 or fewer, a nonzero flow
  // passes whatever the supply mode.
  require(liquid || p.lh2PumpFlow == 0.0 || read <= 44, "no pump flow without liquid delivery");
  require(p.supplyMode == h2station::SupplyMode::onsiteProduction || p.productionRate == 0.0,
          "production only with on-site production");
  // The negated comparison lets NaN through, since NaN < 5e5 is false; 0 passes as well, while 4e5
  // Pa aborts.
  for (const double pressure :
       {p.hpMinDispensingPressure, p.mpMinDispensingPressure, p.lpMinDispensingPressure})
    require(pressure == 0.0 || !(pressure < 5e5), "a dispensing pressure read is at least 0.5 MPa");
  return 0;
}

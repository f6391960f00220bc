#include "io/fill_result_files.h"

#include <charconv>
#include <cmath>

#include "base/fixed_text.h"
#include "base/units.h"
#include "io/json_text.h"

namespace h2station {
namespace {

constexpr const char* kFillCsvHeader =
    "time_s,pressure_mpa,gas_temperature_c,mass_kg,mass_flow_kg_per_s,inner_wall_temperature_c,"
    "outer_wall_temperature_c,heat_transfer_coefficient_w_per_m2k\n";

constexpr int kFillColumns = 8;

// `value` with `decimals` after the point and `separator`, whatever the process's locale; `out` has room
// for kLongestFixedText + 1 characters.
char* putFixed(char* out, double value, int decimals, char separator) {
  out = writeFixed(out, value, decimals);
  *out = separator;
  return out + 1;
}

}  // namespace

void writeFillCsv(std::FILE* out, const FillRun& run) {
  std::fputs(kFillCsvHeader, out);
  char row[kFillColumns * (kLongestFixedText + 1)];
  for (const FillRow& r : run.rows) {
    char* at = row;
    at = putFixed(at, r.time, 3, ',');
    at = putFixed(at, r.pressure / kPascalPerMegapascal, 4, ',');
    at = putFixed(at, r.gasTemperature - kCelsiusOffset, 2, ',');
    at = putFixed(at, r.mass, 5, ',');
    at = putFixed(at, r.massFlow, 7, ',');
    at = putFixed(at, r.innerWallTemperature - kCelsiusOffset, 2, ',');
    at = putFixed(at, r.outerWallTemperature - kCelsiusOffset, 2, ',');
    at = putFixed(at, r.heatTransferCoefficient, 2, '\n');
    std::fwrite(row, 1, static_cast<std::size_t>(at - row), out);
  }
}

std::string fillSummaryJson(const FillCase& fill, const FillRun& run) {
  const FillSummary& s = run.summary;
  std::string json = "{\n";
  bool first = true;
  const auto number = [&](const char* key, double value) {
    json += first ? "  " : ",\n  ";
    first = false;
    appendJsonString(json, key);
    json += ": ";
    appendJsonNumber(json, value);
  };
  json += "  ";
  appendJsonString(json, "heat_transfer");
  json += ": ";
  appendJsonString(json, kFillCorrelationWords[static_cast<int>(fill.tank.heatTransfer.correlation)]);
  first = false;
  number("time_step_s", fill.timeStep);
  number("end_s", run.rows.back().time);
  number("start_pressure_mpa", fill.startPressure / kPascalPerMegapascal);
  number("start_mass_kg", s.startMass);
  number("peak_gas_temperature_c", s.peakGasTemperature - kCelsiusOffset);
  number("peak_time_s", s.peakTime);
  number("trough_gas_temperature_c", s.troughGasTemperature - kCelsiusOffset);
  number("trough_time_s", s.troughTime);
  number("final_gas_temperature_c", s.finalGasTemperature - kCelsiusOffset);
  number("final_pressure_mpa", s.finalPressure / kPascalPerMegapascal);
  number("final_mass_kg", s.finalMass);
  number("mass_added_kg", s.finalMass - s.startMass);
  number("inlet_end_s", s.inletEnd);
  number("time_to_end_pressure_s", s.timeToEndPressure);
  json += "\n}\n";
  return json;
}

}  // namespace h2station

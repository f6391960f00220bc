#include "io/fill_protocol_table.h"

#include <cmath>
#include <string_view>

#include "base/text_input.h"
#include "base/units.h"
#include "io/number_table.h"
#include "parameters/parameter_table.h"

namespace h2station {
namespace {

constexpr InputLimit kProtocolTableInput{"a fill protocol's table", kMebibyte};
constexpr double kAbsoluteZero = -273.15;      // °C
constexpr double kHighestEndPressure = 100.0;  // MPa, where the property tables end

}  // namespace

std::vector<FillProtocolRow> readFillProtocolTable(const std::string& path,
                                                   std::vector<std::string>& problems) {
  static constexpr std::string_view kColumns[] = {"ambient_c", "ramp_mpa_per_min", "end_pressure_mpa"};
  const std::size_t before = problems.size();
  const NumberTable table = readNumberTable(path, kProtocolTableInput, kColumns, 3, problems);
  std::vector<FillProtocolRow> rows;
  double lastAmbient = kAbsoluteZero;
  for (const NumberRow& row : table.rows) {
    const std::string where = rowPlace(path, row.line);
    const double ambient = row.values[0], ramp = row.values[1], end = row.values[2];
    if (!std::isfinite(ambient) || ambient <= kAbsoluteZero)
      problems.push_back(where + "the ambient temperature is " + numberInMessage(ambient) +
                         " °C; it must be a finite number above -273.15 °C");
    else if (!rows.empty() && !(ambient > lastAmbient))
      problems.push_back(where + "the ambient temperature " + numberInMessage(ambient) +
                         " °C is not above the " + numberInMessage(lastAmbient) +
                         " °C of the row before; the ambient temperatures must increase, each once");
    else if (!(ramp > 0.0 && ramp <= kFastestRampRate))
      problems.push_back(where + "the ramp rate is " + numberInMessage(ramp) +
                         " MPa/min; it must be above 0 and at most " + numberInMessage(kFastestRampRate) +
                         " MPa/min");
    else if (!std::isfinite(end) || end <= 0.0 || end > kHighestEndPressure)
      problems.push_back(where + "the end pressure is " + numberInMessage(end) +
                         " MPa; it must be above 0 MPa and at most 100 MPa");
    if (problems.size() != before) return {};
    lastAmbient = ambient;
    rows.push_back({ambient + kCelsiusOffset, ramp * kPascalPerMegapascal / kSecondsPerMinute,
                    end * kPascalPerMegapascal});
  }
  if (problems.size() == before && rows.empty())
    problems.push_back(shownPath(path) + ": holds no row; a protocol's table needs at least one");
  return rows;
}

}  // namespace h2station

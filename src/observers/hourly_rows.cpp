#include "observers/hourly_rows.h"

#include "base/fixed_text.h"

namespace h2station {

void writeHourlyFile(std::FILE* out, const Station& station) {
  // The trailer-group form writes the masses with three decimals.
  const int decimals = station.form.trailerGroups ? 3 : 5;
  std::fputs("Time,Number of vehicles,Dispensed mass\n", out);
  forEachHourlyRow(station, [&](int hour, int vehicle, double mass) {
    std::fprintf(out, "%d,%d,%s\n", hour, vehicle, FixedNumber(mass, decimals).text);
  });
}

}  // namespace h2station

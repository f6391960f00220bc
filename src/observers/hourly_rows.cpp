#include "observers/hourly_rows.h"

namespace h2station {

void writeHourlyFile(std::FILE* out, const Station& station) {
  // The trailer-group form writes the masses with three decimals.
  const char* rowFormat = station.form.trailerGroups ? "%d,%d,%.3f\n" : "%d,%d,%.5f\n";
  std::fputs("Time,Number of vehicles,Dispensed mass\n", out);
  forEachHourlyRow(station, [&](int hour, int vehicle, double mass) {
    std::fprintf(out, rowFormat, hour, vehicle, mass);
  });
}

}  // namespace h2station
